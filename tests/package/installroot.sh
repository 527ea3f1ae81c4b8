#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages of DEB_DIR with apt-get into a throwaway root, checks that the
# installed demo program uses the installed library (and carries no builder of its own), runs
# what a user runs (colvane-run, the Python example with Debian's python3 and from a virtual
# environment with `pip install ./python`, a C program built through pkg-config), each
# writing a PDF, then purges the packages and lists what they left.
# The root is the machine's own root under an overlay, in a private mount namespace: every
# write lands in WORK_DIR/upper and the machine's /usr is never touched.
# Usage (as root): unshare --mount --propagation private sh installroot.sh DEB_DIR WORK_DIR SOURCE_DIR
# Prints one "ok: ..." line per step; exits 1 at the first failure, with its reason.
set -eu
debs=$1 work=$2 source=$3
root=$work/root upper=$work/upper
mkdir -p "$root" "$upper" "$work/overlay-work" "$work/out"
mount -t overlay overlay -o "lowerdir=/,upperdir=$upper,workdir=$work/overlay-work" "$root"
for fs in proc sys dev; do mount --rbind "/$fs" "$root/$fs"; done
# The packages and the test files, seen inside at the same paths.
mkdir -p "$root/colvane-test"
mount --bind "$work/out" "$root/colvane-test"
cp "$debs"/*.deb "$source/tests/package/cprogram.c" "$work/out/"
# The Python package's source as a user has it, without what a build or a run left in the tree.
tar -C "$source" --exclude=__pycache__ --exclude='*.pyc' --exclude=build --exclude='*.egg-info' \
  -cf - python | tar -C "$work/out" -xf -

inside() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/colvane-test \
  LC_ALL=C.UTF-8 XDG_CONFIG_HOME=/colvane-test/config CUPS_SERVER=/colvane-test/no-cups.sock \
  DEBIAN_FRONTEND=noninteractive sh -c "cd /colvane-test && $1"; }
fail() { echo "FAIL: $*"; exit 1; }

inside 'apt-get install -y -q --no-install-recommends ./libcolvane0_*.deb ./libcolvane-dev_*.deb ./python3-colvane_*.deb ./colvane_*.deb' \
  >"$work/apt-install.log" 2>&1 || { cat "$work/apt-install.log"; fail "apt-get install"; }
echo "ok: apt-get install"
inside 'test -n "$(find /usr/lib/python3/dist-packages/colvane/__pycache__ -name "*.pyc")"' ||
  fail "python3-colvane was not byte-compiled on install"
echo "ok: byte-compiled"

# The demo program loads the installed library and has no builder of its own: it NEEDs
# libcolvane.so.0, the dynamic linker finds it where libcolvane0 put it, its calls of the
# builder go there, and its code is a small part of the library's (a copy of the engine
# would make it about as large).
inside 'readelf -d /usr/bin/colvane | grep -q "(NEEDED).*\[libcolvane\.so\.0\]"' ||
  fail "the demo program does not NEED libcolvane.so.0"
inside 'ldd /usr/bin/colvane' >"$work/out/ldd.out" 2>&1 &&
  grep -q "libcolvane\.so\.0 => \(/usr\)\{0,1\}/lib/[^ ]*/libcolvane\.so\.0 (" "$work/out/ldd.out" ||
  { cat "$work/out/ldd.out"; fail "the demo program does not load the installed libcolvane.so.0"; }
inside 'nm -D --undefined-only /usr/bin/colvane | grep -q " U colvane_init@COLVANE_0$" &&
  nm -D --undefined-only /usr/bin/colvane | grep -q " U _ZN7colvane7Colvane.*@COLVANE_0$"' ||
  fail "the demo program does not call the library's colvane_init and colvane::Colvane"
text_size() { size -A "$1" | awk '$1 == ".text" { print $2 }'; }
demo_text=$(text_size "$root/usr/bin/colvane")
library_text=$(text_size "$(readlink -f "$root"/usr/lib/*/libcolvane.so.0)")
[ -n "$demo_text" ] && [ -n "$library_text" ] && [ "$((demo_text * 2))" -lt "$library_text" ] ||
  fail "the demo program's code ($demo_text bytes) is not a small part of the library's ($library_text bytes)"
echo "ok: the demo program uses libcolvane.so.0 ($demo_text bytes of code, the library $library_text)"

inside 'printf "%s\n" "[\".Open\",\"Installed run\",\"0\"]" "[\".XPos\",\"1\",\"1\"]" \
  "[\".Fld\",\"Harbour Supplies\",\"1\"]" "[\".Print\"]" "[\".Flush\"]" "[\".Close\"]" |
  colvane-run --pdf run.pdf - >run.out 2>&1' || { cat "$work/out/run.out"; fail "colvane-run"; }
inside 'pdftotext run.pdf - | grep -q "Harbour Supplies"' || fail "colvane-run's PDF"
echo "ok: colvane-run wrote run.pdf"

# Python as root, so that the import may write beside the modules as it likes.
inside 'python3 /usr/share/doc/python3-colvane/examples/invoice_list.py \
  /usr/share/doc/python3-colvane/examples/invoices.csv py.pdf >py.out 2>&1' ||
  { cat "$work/out/py.out"; fail "the Python example"; }
inside 'pdftotext -layout py.pdf - | grep -q "INV-1003"' || fail "the Python example's PDF"
echo "ok: the Python example wrote py.pdf"

# pip install ./python, offline, into a virtual environment; its interpreter runs the example
# with the module pip put there (the system's site packages only lend it setuptools) and the
# installed library.
inside 'python3 -m venv --system-site-packages venv &&
  PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1 venv/bin/python -m pip install --quiet \
    --no-index --no-build-isolation ./python' >"$work/out/pip.log" 2>&1 ||
  { cat "$work/out/pip.log"; fail "pip install ./python into a virtual environment"; }
inside 'venv/bin/python -c "import colvane; print(colvane.__file__)"' >"$work/out/venv.module" 2>&1 &&
  grep -q "^/colvane-test/venv/lib/python3[.0-9]*/site-packages/colvane/__init__.py$" \
    "$work/out/venv.module" || { cat "$work/out/venv.module"; fail "the virtual environment does not use the module pip installed"; }
inside 'venv/bin/python python/examples/invoice_list.py python/examples/invoices.csv venv.pdf \
  >venv.out 2>&1' || { cat "$work/out/venv.out"; fail "the Python example in the virtual environment"; }
inside 'pdftotext -layout venv.pdf - | grep -q "INV-1003"' ||
  fail "the Python example's PDF in the virtual environment"
echo "ok: the Python example in a virtual environment (pip install ./python) wrote venv.pdf"

inside 'cc -std=c99 -Wall -Werror cprogram.c -o cprogram $(pkg-config --cflags --libs colvane) &&
  test "$(pkg-config --variable=prefix colvane)" = /usr && ./cprogram c.pdf >c.out 2>&1' ||
  { cat "$work/out/c.out" 2>/dev/null; fail "the pkg-config C program"; }
inside 'pdftotext c.pdf - | grep -q "Harbour Supplies"' || fail "the C program's PDF"
echo "ok: the pkg-config C program wrote c.pdf"

inside 'apt-get purge -y -q colvane python3-colvane libcolvane-dev libcolvane0' \
  >"$work/apt-purge.log" 2>&1 || { cat "$work/apt-purge.log"; fail "apt-get purge"; }
echo "ok: apt-get purge"

# What is left in the root, apart from what has the content it had, and apart from dpkg's and apt's own records and logs, the caches
# that triggers rebuild (the linker's, the icons', the manual pages') and the test's files.
umount -l "$root/colvane-test"
left=$(cd "$upper" && find . -mindepth 1 \( -path ./var/lib/dpkg -o -path ./var/lib/apt \
  -o -path ./var/cache -o -path ./var/log -o -path ./colvane-test -o -path ./tmp \
  -o -path ./etc/ld.so.cache -o -path ./usr/share/icons/hicolor/icon-theme.cache \
  -o -path ./usr/share/applications/mimeinfo.cache -o -path ./root \) -prune -o -print |
  while read -r p; do
    # A folder of the machine's, or a file rewritten with the content it had.
    if [ -d "$upper/$p" ] && [ ! -L "$upper/$p" ] && [ -d "/$p" ]; then continue; fi
    if [ -f "$upper/$p" ] && [ -f "/$p" ] && cmp -s "$upper/$p" "/$p"; then continue; fi
    echo "$p"
  done)
[ -z "$left" ] || fail "left behind after purge: $left"
echo "ok: nothing left behind"
