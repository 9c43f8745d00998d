// A folder's test program takes every test from its files' object
// libraries; this empty unit is only its one source of its own.
