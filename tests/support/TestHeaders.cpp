// SPDX-License-Identifier: GPL-3.0-or-later
// The unit that the test programs' shared precompiled header is built with.
