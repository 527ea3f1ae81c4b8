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
require_once(__DIR__ . '/invoice_peer.php');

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
    // TCPDF places a text by its box's top edge: the font's ascent below it is the baseline.
    $top = function ($mmTop, $size) { return $mmTop * PT_PER_FORM_MM; };
    $text = function ($px, $y, $s) use ($pdf) {
        $pdf->Text($px, $y, $s, false, false, true, 0, 0, '', false, '', 0, false, 'T', 'T');
    };
    $pageNumber = drawInvoicePages($pdf, 'liberationserif', $top, $text, $records);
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
