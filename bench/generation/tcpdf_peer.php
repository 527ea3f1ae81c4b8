<?php
// The PHP TCPDF peer of bench_generation: the invoice report of the benchmark drawn with
// Debian's php-tcpdf, its plain way (Text, Line, AddPage; compression on, as TCPDF does by
// default; no page header or footer), with Liberation Serif and Liberation Serif Bold embedded
// as TrueType Unicode subsets (font definitions made once by TCPDF's own addTTFfont). Same
// texts and positions as reportlab_peer.py: page number, headings, 53 detail lines a page,
// head, foot, left and right texts, two rules.
//
//   php tcpdf_peer.php --records N --out FILE --fonts DIR
//
// DIR holds the font definitions (liberationserif.php and liberationserifb.php with their
// .z and .ctg.z files); they are made there when missing (outside the timed part). Prints
// one line "RESULT {json}" with the seconds from creating the document to the saved file
// (record texts made inside that time).

require_once('/usr/share/php/tcpdf/tcpdf.php');

const PT_PER_FORM_MM = 72.0 / 25.0; // a form millimetre is drawn as 1/25 inch
const LINES_PER_PAGE = 53;
const LINE_MM = 4.0;
const FIRST_LINE_MM = 40.0;
const DATE_CYCLE = 3650;
const FACES = array('' => 'LiberationSerif-Regular', 'B' => 'LiberationSerif-Bold');

function fail($why)
{
    fwrite(STDERR, "fpdf_peer: $why\n");
    exit(1);
}

function options($argv)
{
    $out = array();
    for ($i = 1; $i + 1 < count($argv); $i += 2)
        $out[ltrim($argv[$i], '-')] = $argv[$i + 1];
    foreach (array('records', 'out', 'fonts') as $k)
        if (!isset($out[$k]))
            fail("usage: php tcpdf_peer.php --records N --out FILE --fonts DIR");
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

// Font definitions from the TrueType files, made by TCPDF's addTTFfont in `dir` when
// missing; returns style => the definition file.
function prepareFonts($dir)
{
    if (!is_dir($dir) && !mkdir($dir, 0700, true))
        fail("$dir cannot be made");
    $out = array();
    foreach (FACES as $style => $face) {
        $ttf = "/usr/share/fonts/truetype/liberation/$face.ttf";
        $name = strtolower(str_replace('-Regular', '', str_replace('-Bold', 'b', $face)));
        $name = str_replace('-', '', $name);
        if (!file_exists("$dir/$name.php")) {
            if (!file_exists($ttf))
                fail("$ttf is missing (fonts-liberation)");
            $made = TCPDF_FONTS::addTTFfont($ttf, 'TrueTypeUnicode', '', 32, "$dir/");
            if ($made === false || !file_exists("$dir/$made.php"))
                fail("addTTFfont failed for $ttf");
            $name = $made;
        }
        $out[$style] = "$dir/$name.php";
    }
    return $out;
}

function draw($path, $records, $definitions)
{
    $x = function ($mm) { return $mm * PT_PER_FORM_MM; };
    $top = function ($mm) { return $mm * PT_PER_FORM_MM; }; // the text box's top edge

    $dates = dateTexts();
    $pdf = new TCPDF('P', 'pt', 'A4', true, 'UTF-8', false);
    $pdf->setPrintHeader(false);
    $pdf->setPrintFooter(false);
    $pdf->SetAutoPageBreak(false);
    $pdf->SetMargins(0, 0, 0);
    $pdf->setCellPaddings(0, 0, 0, 0);
    $pdf->setCellHeightRatio(1.0);
    $pdf->setFontSubsetting(true);
    $pdf->AddFont('liberationserif', '', $definitions['']);
    $pdf->AddFont('liberationserif', 'B', $definitions['B']);
    $pdf->SetLineStyle(array('width' => 0));
    // Text whose box starts at the top edge `y`: the font's ascent below it is the baseline.
    $text = function ($px, $y, $s) use ($pdf) {
        $pdf->Text($px, $y, $s, false, false, true, 0, 0, '', false, '', 0, false, 'T', 'T');
    };
    $pageNumber = 0;
    $n = 1;
    while ($n <= $records) {
        ++$pageNumber;
        $pdf->AddPage();
        $pdf->SetFont('liberationserif', '', 9);
        $s = sprintf('Page %4d', $pageNumber);
        $text($x(197.0) - $pdf->GetStringWidth($s), $top(17.0), $s);
        $pdf->SetFont('liberationserif', 'B', 9);
        $text($x(21.0), $top(30.0), 'Invoice No');
        $text($x(60.0), $top(30.0), 'Recon Date');
        $text($x(100.0), $top(30.0), 'Status');
        $text($x(140.0), $top(30.0), 'Amount ');
        $text($x(170.0), $top(30.0), 'Hidden');
        $pdf->Line($x(20.0), $x(36.0), $x(198.0), $x(36.0));
        $pdf->SetFont('liberationserif', '', 9);
        $lineMm = FIRST_LINE_MM;
        for ($i = 0; $i < LINES_PER_PAGE && $n <= $records; ++$i) {
            $base = $top($lineMm);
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
        $pdf->SetFont('liberationserif', '', 8);
        $text($x(20.0), $top(267.0), 'BotLeft');
        $text($x(193.0) - $pdf->GetStringWidth('BotRight'), $top(267.0), 'BotRight');
        $pdf->SetFont('liberationserif', '', 7);
        $centre = $x(20.0 + 173.0 / 2);
        $text($centre - $pdf->GetStringWidth('HEAD....') / 2, $top(10.0), 'HEAD....');
        $text($centre - $pdf->GetStringWidth('FOOT....') / 2, $top(272.0), 'FOOT....');
    }
    $pdf->Output($path, 'F');
    return $pageNumber;
}

$o = options($argv);
$definitions = prepareFonts($o['fonts']);
$start = hrtime(true);
$pages = draw($o['out'], (int)$o['records'], $definitions);
$seconds = (hrtime(true) - $start) / 1e9;
clearstatcache();
echo 'RESULT ' . json_encode(array('kind' => 'tcpdf', 'records' => (int)$o['records'],
                                   'pages' => $pages, 'seconds' => $seconds,
                                   'pdfBytes' => filesize($o['out']))) . "\n";
