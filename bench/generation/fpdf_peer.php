<?php
// The PHP FPDF peer of bench_generation: the invoice report of the benchmark drawn with
// Debian's php-fpdf, its plain way (Text, Line, AddPage; page compression on, as FPDF does by
// default), with Liberation Serif and Liberation Serif Bold embedded as TrueType (font
// definitions made once by FPDF's own makefont, cp1252). Same texts and positions as
// reportlab_peer.py: page number, headings, 53 detail lines a page, head, foot, left and
// right texts, two rules.
//
//   php fpdf_peer.php --records N --out FILE --fonts DIR
//
// FPDF 1.8.4 reads font definitions from FPDF_FONTPATH only. DIR holds LiberationSerif-Regular.php/.z and LiberationSerif-Bold.php/.z; they are made
// there when missing (outside the timed part). Prints one line "RESULT {json}" with the
// seconds from creating the document to the saved file (record texts made inside that time).

require_once('/usr/share/php/fpdf/fpdf.php');

const PT_PER_FORM_MM = 72.0 / 25.0; // a form millimetre is drawn as 1/25 inch
const ASCENT = 0.891;               // Liberation Serif ascent per em: baseline below box top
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
            fail("usage: php fpdf_peer.php --records N --out FILE --fonts DIR");
    return $out;
}

// Font definitions from the TrueType files, made by FPDF's makefont in `dir` when missing.
function prepareFonts($dir)
{
    if (!is_dir($dir) && !mkdir($dir, 0700, true))
        fail("$dir cannot be made");
    foreach (FACES as $face) {
        if (file_exists("$dir/$face.php") && file_exists("$dir/$face.z"))
            continue;
        $ttf = "/usr/share/fonts/truetype/liberation/$face.ttf";
        if (!file_exists($ttf))
            fail("$ttf is missing (fonts-liberation)");
        $cmd = 'cd ' . escapeshellarg($dir) . ' && php /usr/share/php/fpdf/makefont/makefont.php '
            . escapeshellarg($ttf) . ' cp1252 true true >/dev/null';
        exec($cmd, $ignored, $status);
        if ($status != 0 || !file_exists("$dir/$face.php"))
            fail("makefont failed for $ttf");
    }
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

function draw($path, $records, $fonts)
{
    $x = function ($mm) { return $mm * PT_PER_FORM_MM; };
    // Baseline (from the top, in points) of a text whose box starts mm_top below the top.
    $y = function ($mmTop, $size) { return $mmTop * PT_PER_FORM_MM + ASCENT * $size; };

    $dates = dateTexts();
    define('FPDF_FONTPATH', $fonts);
    $pdf = new FPDF('P', 'pt', 'A4');
    $pdf->SetAutoPageBreak(false);
    $pdf->SetMargins(0, 0, 0);
    $pdf->AddFont('LiberationSerif', '', FACES[''] . '.php');
    $pdf->AddFont('LiberationSerif', 'B', FACES['B'] . '.php');
    $pdf->SetLineWidth(0);
    $headingY = $y(30.0, 9);
    $pageNumber = 0;
    $n = 1;
    while ($n <= $records) {
        ++$pageNumber;
        $pdf->AddPage();
        $pdf->SetFont('LiberationSerif', '', 9);
        $s = sprintf('Page %4d', $pageNumber);
        $pdf->Text($x(197.0) - $pdf->GetStringWidth($s), $y(17.0, 9), $s);
        $pdf->SetFont('LiberationSerif', 'B', 9);
        $pdf->Text($x(21.0), $headingY, 'Invoice No');
        $pdf->Text($x(60.0), $headingY, 'Recon Date');
        $pdf->Text($x(100.0), $headingY, 'Status');
        $pdf->Text($x(140.0), $headingY, 'Amount ');
        $pdf->Text($x(170.0), $headingY, 'Hidden');
        $pdf->Line($x(20.0), $x(36.0), $x(198.0), $x(36.0));
        $pdf->SetFont('LiberationSerif', '', 9);
        $lineMm = FIRST_LINE_MM;
        for ($i = 0; $i < LINES_PER_PAGE && $n <= $records; ++$i) {
            $base = $y($lineMm, 9);
            $rands = 10000 + ($n * 7919) % 990001;
            $pdf->Text($x(21.0), $base, sprintf('INV%07d', $n));
            $pdf->Text($x(60.0), $base, $dates[$n % DATE_CYCLE]);
            $pdf->Text($x(100.0), $base, str_pad('R' . number_format($rands) . '.00', 13, ' ',
                                                  STR_PAD_LEFT));
            $h = sprintf('Hidden-%03d', $n % 1000); // decimal stop, no point: right-aligned
            $pdf->Text($x(150.0) - $pdf->GetStringWidth($h), $base, $h);
            $pdf->Text($x(170.0), $base, '05');
            $lineMm += LINE_MM;
            ++$n;
        }
        $pdf->Line($x(20.0), $x(265.0), $x(198.0), $x(265.0));
        $pdf->SetFont('LiberationSerif', '', 8);
        $pdf->Text($x(20.0), $y(267.0, 8), 'BotLeft');
        $pdf->Text($x(193.0) - $pdf->GetStringWidth('BotRight'), $y(267.0, 8), 'BotRight');
        $pdf->SetFont('LiberationSerif', '', 7);
        $centre = $x(20.0 + 173.0 / 2);
        $pdf->Text($centre - $pdf->GetStringWidth('HEAD....') / 2, $y(10.0, 7), 'HEAD....');
        $pdf->Text($centre - $pdf->GetStringWidth('FOOT....') / 2, $y(272.0, 7), 'FOOT....');
    }
    $pdf->Output('F', $path);
    return $pageNumber;
}

$o = options($argv);
prepareFonts($o['fonts']);
$start = hrtime(true);
$pages = draw($o['out'], (int)$o['records'], $o['fonts']);
$seconds = (hrtime(true) - $start) / 1e9;
clearstatcache();
echo 'RESULT ' . json_encode(array('kind' => 'fpdf', 'records' => (int)$o['records'],
                                   'pages' => $pages, 'seconds' => $seconds,
                                   'pdfBytes' => filesize($o['out']))) . "\n";
