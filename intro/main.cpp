// preludix: the board's animated advertisement.
int main() { return 80; }
