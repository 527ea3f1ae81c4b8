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
require_once(__DIR__ . '/invoice_peer.php');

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

function draw($path, $records, $fonts)
{
    define('FPDF_FONTPATH', $fonts);
    $pdf = new FPDF('P', 'pt', 'A4');
    $pdf->SetAutoPageBreak(false);
    $pdf->SetMargins(0, 0, 0);
    $pdf->AddFont('LiberationSerif', '', FACES[''] . '.php');
    $pdf->AddFont('LiberationSerif', 'B', FACES['B'] . '.php');
    $pdf->SetLineWidth(0);
    // FPDF places a text by its baseline: the font's ascent below the box's top.
    $baseline = function ($mmTop, $size) { return $mmTop * PT_PER_FORM_MM + ASCENT * $size; };
    $pageNumber = drawInvoicePages($pdf, 'LiberationSerif', $baseline, $pdf->Text(...), $records);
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
