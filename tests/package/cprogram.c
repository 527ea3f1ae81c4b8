/* SPDX-License-Identifier: MIT */
/* A C program built with `cc cprogram.c $(pkg-config --cflags --libs colvane)`: prints a
 * report into the PDF file named by its first argument and the events on standard output. */
#include <colvane/colvane.h>
#include <stdio.h>

static void print_event(const char* event_json, void* user_data)
{
    (void)user_data;
    printf("%s\n", event_json);
}

int main(int argc, char** argv)
{
    int status;
    if (argc < 2 || colvane_init(COLVANE_HEADLESS) != COLVANE_OK)
        return 3;
    colvane_set_event_callback(print_event, NULL);
    colvane_set_pdf_file(argv[1]);
    colvane_call(".Open", "C report", "0");
    colvane_call(".XPos", "1", "1");
    colvane_call(".Head", "Customer", "1");
    colvane_call(".Fld", "Harbour Supplies", "1");
    colvane_call(".Print", NULL, NULL);
    colvane_call(".Flush", NULL, NULL);
    status = colvane_call(".Close", NULL, NULL);
    if (status != COLVANE_OK)
        fprintf(stderr, "%s\n", colvane_last_error());
    return status + colvane_shutdown();
}
