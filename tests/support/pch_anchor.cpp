// The anchor of the test programs' shared precompiled header: the header
// is built with the flags of a program, so it needs a program of its own.
int main() { return 0; }
