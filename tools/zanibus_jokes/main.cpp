// zanibus-jokes: builds and checks the joke database.
#include <cstdio>
int main() { std::fprintf(stderr, "zanibus-jokes: not built yet\n"); return 2; }
