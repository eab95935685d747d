/* A plain word counter in C, the peer that stands for the hand-written
 * counters people use: words are runs of ASCII letters, lower-cased; one
 * 64 KiB read buffer; an FNV-1a hash over open addressing, sized for the
 * vocabulary it is told; each distinct word once in one growing arena.
 * Writes "COUNT WORD" lines to standard output, in no order.
 *
 *   hashcount FILE SLOTS
 *
 * SLOTS is rounded up to a power of two; the table doubles if it gets more
 * than three quarters full all the same. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct slot {
  uint64_t hash;
  uint64_t count; /* 0 in a free slot */
  uint32_t offset;
  uint32_t length;
};

static struct slot* table;
static size_t mask;
static size_t used;
static char* arena;
static size_t arena_used;
static size_t arena_size;

static void* must(void* p) {
  if (p == NULL) {
    fputs("hashcount: out of memory\n", stderr);
    exit(1);
  }
  return p;
}

static void place(struct slot s) {
  size_t i = s.hash & mask;
  while (table[i].count != 0) i = (i + 1) & mask;
  table[i] = s;
}

static void grow(void) {
  struct slot* old = table;
  size_t old_size = mask + 1;
  table = must(calloc(old_size * 2, sizeof *table));
  mask = old_size * 2 - 1;
  for (size_t i = 0; i < old_size; ++i) {
    if (old[i].count != 0) place(old[i]);
  }
  free(old);
}

/* The word of length bytes at the end of the arena: counted, and kept there
 * only if it is new. */
static void count_word(uint64_t hash, size_t length) {
  const char* word = arena + arena_used;
  size_t i = hash & mask;
  for (; table[i].count != 0; i = (i + 1) & mask) {
    struct slot* s = &table[i];
    if (s->hash == hash && s->length == length && memcmp(arena + s->offset, word, length) == 0) {
      ++s->count;
      return;
    }
  }
  table[i] = (struct slot){hash, 1, (uint32_t)arena_used, (uint32_t)length};
  arena_used += length;
  if (++used * 4 > (mask + 1) * 3) grow();
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s FILE SLOTS\n", argv[0]);
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  size_t slots = 16;
  while (slots < strtoull(argv[2], NULL, 10)) slots *= 2;
  table = must(calloc(slots, sizeof *table));
  mask = slots - 1;
  arena_size = 1 << 20;
  arena = must(malloc(arena_size));

  static unsigned char buffer[64 * 1024];
  const uint64_t basis = 0xcbf29ce484222325ull, prime = 0x100000001b3ull;
  uint64_t hash = basis;
  size_t length = 0; /* of the word being read, at the end of the arena */
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      perror(argv[1]);
      return 1;
    }
    if (arena_size - arena_used < (size_t)got + length + 1) {
      while (arena_size - arena_used < (size_t)got + length + 1) arena_size *= 2;
      arena = must(realloc(arena, arena_size));
    }
    char* out = arena + arena_used + length;
    for (ssize_t i = 0; i < got; ++i) {
      unsigned c = buffer[i] | 0x20u;
      if (c - 'a' < 26) {
        *out++ = (char)c;
        hash = (hash ^ c) * prime;
        ++length;
      } else if (length > 0) {
        count_word(hash, length);
        out = arena + arena_used;
        hash = basis;
        length = 0;
      }
    }
    if (got == 0) break;
  }
  if (length > 0) count_word(hash, length);
  close(fd);

  static char line[1 << 16];
  setvbuf(stdout, line, _IOFBF, sizeof line);
  for (size_t i = 0; i <= mask; ++i) {
    if (table[i].count != 0) {
      printf("%llu %.*s\n", (unsigned long long)table[i].count, (int)table[i].length, arena + table[i].offset);
    }
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
