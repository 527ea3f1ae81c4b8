// SPDX-License-Identifier: MIT
#pragma once
// The preview's three window forms (:/forms/preview.json, jump.json, select.json), loaded
// once by the one window-form loader. They are compiled in; a form that fails to load is
// reported by qCritical and leaves an empty form, so a window still opens with its controls
// at their default places.
#include "ui/windowform.h"

namespace colvane {

const WindowForm& previewWindowForm();
const WindowForm& jumpWindowForm();
const WindowForm& selectWindowForm();

} // namespace colvane
