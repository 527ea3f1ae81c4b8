# SPDX-License-Identifier: MIT
"""What every test of the package shares: a private working folder."""
import pytest

import colvane


@pytest.fixture(autouse=True)
def private_folder(tmp_path, monkeypatch):
    """Each test runs in its own folder, with its own configuration folder and no reachable
    CUPS scheduler, and leaves the library shut down."""
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "config"))
    monkeypatch.setenv("CUPS_SERVER", str(tmp_path / "no-cups.sock"))
    yield tmp_path
    colvane.shutdown()
