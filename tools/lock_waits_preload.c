// Preloaded by tools/lock_waits.sh: counts, per calling instruction, the pthread_mutex_lock
// calls that had to wait and how long they waited, and how long the lock was then held.
// A lock taken by try_lock (as the brief spin of lock_briefly does) is not seen, so after a
// spin only the waits that fell through to a sleep are counted; hold times are then rough.
// Writes "waits wait_us calls hold_us max_hold_us object offset mutex" lines to $SHIM_OUT.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <stdatomic.h>
#define SLOTS 4096
struct slot { _Atomic(void*) caller; _Atomic(void*) mutex; atomic_ulong waits, ns, calls, hold_ns, max_hold; };
static __thread struct { pthread_mutex_t* m; struct slot* s; unsigned long t; } held[64];
static __thread int nheld;
static int (*real_unlock)(pthread_mutex_t*);
static struct slot slots[SLOTS];
static int (*real_lock)(pthread_mutex_t*);
static int (*real_trylock)(pthread_mutex_t*);
static atomic_ulong total_calls;
static struct slot* find(void* caller) {
  unsigned h = ((unsigned long)caller >> 2) % SLOTS;
  for (int k = 0; k < SLOTS; ++k, h = (h + 1) % SLOTS) {
    void* c = atomic_load(&slots[h].caller);
    if (c == caller) return &slots[h];
    if (c == NULL) { void* e = NULL; if (atomic_compare_exchange_strong(&slots[h].caller, &e, caller) || e == caller) return &slots[h]; }
  }
  return NULL;
}
static unsigned long now(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec * 1000000000ul + t.tv_nsec; }
int pthread_mutex_lock(pthread_mutex_t* m) {
  if (!real_lock) { real_lock = dlsym(RTLD_NEXT, "pthread_mutex_lock"); real_trylock = dlsym(RTLD_NEXT, "pthread_mutex_trylock"); }
  void* caller = __builtin_return_address(0);
  struct slot* s = find(caller);
  if (s) { atomic_fetch_add(&s->calls, 1); atomic_store(&s->mutex, m); }
  int r;
  if (real_trylock(m) == 0) r = 0;
  else {
  unsigned long t = now();
  r = real_lock(m);
  if (s) { atomic_fetch_add(&s->waits, 1); atomic_fetch_add(&s->ns, now() - t); }
  }
  if (nheld < 64) { held[nheld].m = m; held[nheld].s = s; held[nheld].t = now(); } ++nheld;
  return r;
}
int pthread_mutex_unlock(pthread_mutex_t* m) {
  if (!real_unlock) real_unlock = dlsym(RTLD_NEXT, "pthread_mutex_unlock");
  if (nheld > 0) { --nheld; if (nheld < 64 && held[nheld].m == m && held[nheld].s) { unsigned long d = now() - held[nheld].t; atomic_fetch_add(&held[nheld].s->hold_ns, d); unsigned long mx = atomic_load(&held[nheld].s->max_hold); while (d > mx && !atomic_compare_exchange_weak(&held[nheld].s->max_hold, &mx, d)) {} } }
  return real_unlock(m);
}
__attribute__((destructor)) static void report(void) {
  const char* out = getenv("SHIM_OUT"); if (!out) return;
  FILE* f = fopen(out, "w"); if (!f) return;
  Dl_info info;
  for (int i = 0; i < SLOTS; ++i) if (slots[i].caller && (slots[i].waits || slots[i].hold_ns > 1000000)) {
    const char* obj = "?"; void* base = 0;
    if (dladdr(slots[i].caller, &info)) { obj = info.dli_fname; base = info.dli_fbase; }
    fprintf(f, "%lu %lu %lu %lu %lu %s %#lx %p\n", slots[i].waits, slots[i].ns / 1000, slots[i].calls, slots[i].hold_ns / 1000, slots[i].max_hold / 1000, obj, (unsigned long)((char*)slots[i].caller - (char*)base), atomic_load(&slots[i].mutex));
  }
  fclose(f);
}
