<?php
// The FPDF peer of the generation benchmark: the invoice report of the benchmark (page
// number, headings, 53 detail lines a page, head, foot, left and right texts, two rules)
// drawn with FPDF, Liberation Serif and Liberation Serif Bold embedded (font definitions made
// by FPDF's makefont from the Debian fonts; see peers.py).
// Usage: php fpdf_peer.php <records> <out.pdf> <font folder>
// Prints one line "RESULT {json}" with the seconds from creating the document to the file.
$records = intval($argv[1]);
$out = $argv[2];
$fonts = $argv[3];
define('FPDF_FONTPATH', rtrim($fonts, '/') . '/');
require_once('/usr/share/php/fpdf/fpdf.php');
$start = microtime(true);

const PT_PER_FORM_MM = 72.0 / 25.0;
const ASCENT = 0.891;
$months = explode(' ', 'Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec');
$dates = [];
$last = new DateTime('2026-12-16');
for ($i = 0; $i < 3650; $i++) {
    $d = (clone $last)->modify("-$i day");
    $dates[] = sprintf('%02d %s %d', intval($d->format('j')), $months[intval($d->format('n')) - 1],
                       intval($d->format('Y')));
}

$pdf = new FPDF('P', 'pt', 'A4');
$pdf->SetCompression(true);
$pdf->SetAutoPageBreak(false);
$pdf->SetMargins(0, 0);
$pdf->AddFont('LiberationSerif', '', 'LiberationSerif-Regular.php');
$pdf->AddFont('LiberationSerif', 'B', 'LiberationSerif-Bold.php');
$pdf->SetLineWidth(0);

function x($mm) { return $mm * PT_PER_FORM_MM; }
function y($mmTop, $size) { return $mmTop * PT_PER_FORM_MM + ASCENT * $size; } // baseline from top
function right($pdf, $xr, $y, $t) { $pdf->Text($xr - $pdf->GetStringWidth($t), $y, $t); }
function centre($pdf, $xc, $y, $t) { $pdf->Text($xc - $pdf->GetStringWidth($t) / 2, $y, $t); }

$page = 0;
$n = 1;
while ($n <= $records) {
    $page++;
    $pdf->AddPage();
    $pdf->SetFont('LiberationSerif', '', 9);
    right($pdf, x(197.0), y(17.0, 9), sprintf('Page %4d', $page));
    $pdf->SetFont('LiberationSerif', 'B', 9);
    $hy = y(30.0, 9);
    $pdf->Text(x(21.0), $hy, 'Invoice No');
    $pdf->Text(x(60.0), $hy, 'Recon Date');
    $pdf->Text(x(100.0), $hy, 'Status');
    $pdf->Text(x(140.0), $hy, 'Amount ');
    $pdf->Text(x(170.0), $hy, 'Hidden');
    $pdf->Line(x(20.0), x(36.0), x(198.0), x(36.0));
    $pdf->SetFont('LiberationSerif', '', 9);
    $line = 40.0;
    for ($l = 0; $l < 53 && $n <= $records; $l++, $n++) {
        $b = y($line, 9);
        $rands = 10000 + ($n * 7919) % 990001;
        $pdf->Text(x(21.0), $b, sprintf('INV%07d', $n));
        $pdf->Text(x(60.0), $b, $dates[$n % 3650]);
        $pdf->Text(x(100.0), $b, str_pad('R' . number_format($rands) . '.00', 13, ' ', STR_PAD_LEFT));
        right($pdf, x(150.0), $b, sprintf('Hidden-%03d', $n % 1000));
        $pdf->Text(x(170.0), $b, '05');
        $line += 4.0;
    }
    $pdf->Line(x(20.0), x(265.0), x(198.0), x(265.0));
    $pdf->SetFont('LiberationSerif', '', 8);
    $pdf->Text(x(20.0), y(267.0, 8), 'BotLeft');
    right($pdf, x(193.0), y(267.0, 8), 'BotRight');
    $pdf->SetFont('LiberationSerif', '', 7);
    centre($pdf, x(20.0 + 173.0 / 2), y(10.0, 7), 'HEAD....');
    centre($pdf, x(20.0 + 173.0 / 2), y(272.0, 7), 'FOOT....');
}
$pdf->Output('F', $out);
echo 'RESULT ' . json_encode(['kind' => 'fpdf', 'records' => $records, 'pages' => $page,
                              'seconds' => microtime(true) - $start,
                              'pdfBytes' => filesize($out)]) . "\n";
