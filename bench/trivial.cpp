// kiv_trivial: the trivial program whose start and exit is the reference.
int main() { return 0; }
