/* SPDX-License-Identifier: MIT */
/* The C header compiles as strict C99 with no Qt header and every warning an error. */
#include <colvane/colvane.h>
#include <stddef.h>

static void on_event(const char* event_json, void* user_data)
{
    (void)event_json;
    (void)user_data;
}

int colvane_c99_check(void)
{
    colvane_event_callback callback = on_event;
    return colvane_set_event_callback(callback, NULL) + COLVANE_OK;
}
