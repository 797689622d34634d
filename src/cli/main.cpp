#include <cstdio>

int main() {
  std::fputs("tiravelon 0.1.0\n", stdout);
  return 0;
}
