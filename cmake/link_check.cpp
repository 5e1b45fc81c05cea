// The program of a library's link check: it needs nothing, so linking it
// with the whole library resolves every symbol the library uses.
int main() { return 0; }
