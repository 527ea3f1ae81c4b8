// SPDX-License-Identifier: MIT
// Anchor for the form resources; the data lives in the .json files beside this one.
namespace colvane {
int formsResourceAnchor()
{
    return 0;
}
} // namespace colvane
