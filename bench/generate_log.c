/* Writes an Opus log of about the given size in MiB to standard output: records of several kinds,
 * about one line in EVERY (20 unless given) an upload record naming one of 1000 files
 * FILES/UPnnnn<padding>.ZIP, with names of varying length. The same arguments always give the same
 * log. Usage: generate_log MiB [EVERY], or generate_log 0 --names for the names of the files. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned long state = 12345;
static unsigned next(unsigned range) {
    state = state * 6364136223846793005UL + 1442695040888963407UL;
    return (unsigned)((state >> 33) % range);
}

static const char* const callers[] = {"Ann Example", "Bob Sample", "Cy Placeholder", "Di Default"};
static const char* const towns[] = {"Springfield", "Shelbyville", "Ogdenville", "North Haverbrook"};

/* The name of upload file number n: its length depends on n, so names vary from 16 to 45 bytes. */
void uploadName(unsigned n, char* name, size_t size) {
    snprintf(name, size, "FILES/UP%04u%.*s.ZIP", n, (int)(n % 30),
             "_abcdefghijklmnopqrstuvwxyz123");
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: generate_log MiB [EVERY | --names]\n");
        return 2;
    }
    if (argc > 2 && strcmp(argv[2], "--names") == 0) { /* list the upload names, one a line */
        char name[64];
        for (unsigned n = 0; n < 1000; ++n) {
            uploadName(n, name, sizeof name);
            puts(name);
        }
        return 0;
    }
    const long long target = atoll(argv[1]) * 1024 * 1024;
    const unsigned every = argc > 2 ? (unsigned)atoi(argv[2]) : 20;
    long long written = 0;
    unsigned second = 0;
    char name[64];
    while (written < target) {
        const unsigned kind = next(every) == 0 ? 0 : 1 + next(19);
        const unsigned s = second++;
        char stamp[32];
        snprintf(stamp, sizeof stamp, "%c %02u Dec %02u:%02u:%02u ",
                 kind == 0 ? '=' : "+=  "[kind % 4], 1 + (s / 86400) % 28, (s / 3600) % 24,
                 (s / 60) % 60, s % 60);
        int n;
        if (kind == 0) {
            uploadName(next(1000), name, sizeof name);
            n = printf("%sOPUS UL-  %s\r\n", stamp, name);
        } else if (kind < 6) {
            n = printf("%sOPUS Caller: %s of %s\r\n", stamp, callers[next(4)], towns[next(4)]);
        } else if (kind < 12) {
            n = printf("%sOPUS Given %u minutes, %u calls today\r\n", stamp, 10 + next(50),
                       next(9));
        } else if (kind < 16) {
            n = printf("%sOPUS Read message %u in area %u\r\n", stamp, next(5000), next(40));
        } else {
            n = printf("%sOPUS %s off-line, %u minutes\r\n", stamp, callers[next(4)], next(60));
        }
        written += n;
    }
    return 0;
}
