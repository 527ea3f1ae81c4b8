// colvane-run: the batch driver (see --help).
int main() { return 0; }
