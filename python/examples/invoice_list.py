# SPDX-License-Identifier: MIT
"""An invoice list from a CSV file, printed into a PDF file through Colvane.

    python3 invoice_list.py invoices.csv invoices.pdf
"""
import csv
import sys

import colvane


def main(csv_path, pdf_path):
    columns = [("Invoice", 1), ("Customer", 30), ("Date", 90), ("Amount", 125)]
    with colvane.Report("Invoice list", pdf=pdf_path) as report:
        for number, (title, mm) in enumerate(columns, start=1):
            report.xpos(mm, number)
            report.head(title, number)
        with open(csv_path, newline="", encoding="utf-8") as rows:
            for row in csv.DictReader(rows):
                for number, key in enumerate(("number", "customer", "date", "amount"), start=1):
                    report.fld(row[key], number)
                report.print_line()
        report.flush()
    print(f"{pdf_path} written")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "invoices.csv",
         sys.argv[2] if len(sys.argv) > 2 else "invoices.pdf")
