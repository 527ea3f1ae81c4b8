<?php
// The invoice report's pages as the PHP peers of bench_generation draw them (fpdf_peer.php
// and tcpdf_peer.php): the same texts and positions as reportlab_peer.py, page number,
// headings, 53 detail lines a page, head, foot, left and right texts, two rules. Both
// libraries share the calls used here (AddPage, SetFont, GetStringWidth, Line, in points
// from the top-left corner); each peer gives the one act it does its own way, a text, and
// where it places one.

const PT_PER_FORM_MM = 72.0 / 25.0; // a form millimetre is drawn as 1/25 inch
const ASCENT = 0.891;               // Liberation Serif ascent per em: baseline below box top
const LINES_PER_PAGE = 53;
const LINE_MM = 4.0;
const FIRST_LINE_MM = 40.0;
const DATE_CYCLE = 3650;
const FACES = array('' => 'LiberationSerif-Regular', 'B' => 'LiberationSerif-Bold');

function fail($why)
{
    fwrite(STDERR, basename($_SERVER['SCRIPT_NAME'], '.php') . ": $why\n");
    exit(1);
}

// The options --records, --out and --fonts, all required.
function options($argv)
{
    $out = array();
    for ($i = 1; $i + 1 < count($argv); $i += 2)
        $out[ltrim($argv[$i], '-')] = $argv[$i + 1];
    foreach (array('records', 'out', 'fonts') as $k)
        if (!isset($out[$k]))
            fail('usage: php ' . basename($_SERVER['SCRIPT_NAME'])
                 . ' --records N --out FILE --fonts DIR');
    return $out;
}

function dateTexts()
{
    $months = explode(' ', 'Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec');
    $out = array();
    $day = gmmktime(12, 0, 0, 12, 16, 2026);
    for ($i = 0; $i < DATE_CYCLE; ++$i) {
        $t = $day - $i * 86400;
        $out[] = gmdate('d', $t) . ' ' . $months[(int)gmdate('n', $t) - 1] . ' ' . gmdate('Y', $t);
    }
    return $out;
}

// Draws the pages of `records` records on `pdf` in the font family `family` (its regular and
// its bold 'B' style added). `text(x, y, s)` shows `s` with its left edge `x` points from
// the left, `y` being what `y(mmTop, size)` gives for a text of `size` points whose box's top
// lies `mmTop` form millimetres below the sheet's top. Returns the number of pages.
function drawInvoicePages($pdf, $family, $y, $text, $records)
{
    $x = function ($mm) { return $mm * PT_PER_FORM_MM; };
    $dates = dateTexts();
    $headingY = $y(30.0, 9);
    $pageNumber = 0;
    $n = 1;
    while ($n <= $records) {
        ++$pageNumber;
        $pdf->AddPage();
        $pdf->SetFont($family, '', 9);
        $s = sprintf('Page %4d', $pageNumber);
        $text($x(197.0) - $pdf->GetStringWidth($s), $y(17.0, 9), $s);
        $pdf->SetFont($family, 'B', 9);
        $text($x(21.0), $headingY, 'Invoice No');
        $text($x(60.0), $headingY, 'Recon Date');
        $text($x(100.0), $headingY, 'Status');
        $text($x(140.0), $headingY, 'Amount ');
        $text($x(170.0), $headingY, 'Hidden');
        $pdf->Line($x(20.0), $x(36.0), $x(198.0), $x(36.0));
        $pdf->SetFont($family, '', 9);
        $lineMm = FIRST_LINE_MM;
        for ($i = 0; $i < LINES_PER_PAGE && $n <= $records; ++$i) {
            $base = $y($lineMm, 9);
            $rands = 10000 + ($n * 7919) % 990001;
            $text($x(21.0), $base, sprintf('INV%07d', $n));
            $text($x(60.0), $base, $dates[$n % DATE_CYCLE]);
            $text($x(100.0), $base, str_pad('R' . number_format($rands) . '.00', 13, ' ',
                                            STR_PAD_LEFT));
            $h = sprintf('Hidden-%03d', $n % 1000); // decimal stop, no point: right-aligned
            $text($x(150.0) - $pdf->GetStringWidth($h), $base, $h);
            $text($x(170.0), $base, '05');
            $lineMm += LINE_MM;
            ++$n;
        }
        $pdf->Line($x(20.0), $x(265.0), $x(198.0), $x(265.0));
        $pdf->SetFont($family, '', 8);
        $text($x(20.0), $y(267.0, 8), 'BotLeft');
        $text($x(193.0) - $pdf->GetStringWidth('BotRight'), $y(267.0, 8), 'BotRight');
        $pdf->SetFont($family, '', 7);
        $centre = $x(20.0 + 173.0 / 2);
        $text($centre - $pdf->GetStringWidth('HEAD....') / 2, $y(10.0, 7), 'HEAD....');
        $text($centre - $pdf->GetStringWidth('FOOT....') / 2, $y(272.0, 7), 'FOOT....');
    }
    return $pageNumber;
}
