// The app's two wake-up streams with no work in them: SDL's audio thread on the app's device
// buffer (512 frames at 22.05 kHz, stereo float) with an empty callback, and a main thread that
// sleeps to a 30 fps grid as the pacer does. Prints the CPU each costs a minute.
//   cc -O2 $(pkg-config --cflags sdl2) bench/wake_floor.c -o /tmp/wake_floor $(pkg-config --libs sdl2)
//   SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null /tmp/wake_floor 20
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static void empty_callback(void* user, Uint8* stream, int len) {
    (void)user;
    (void)stream;
    (void)len;
}

static double seconds_of(struct timespec t) { return (double)t.tv_sec + (double)t.tv_nsec / 1e9; }

int main(int argc, char** argv) {
    const int secs = argc > 1 ? atoi(argv[1]) : 20;
    if (SDL_Init(SDL_INIT_AUDIO) != 0) return 1;
    SDL_AudioSpec want = {0}, have;
    want.freq = 22050;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = empty_callback;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(NULL, 0, &want, &have, 0);
    if (device == 0) return 1;
    SDL_PauseAudioDevice(device, 0);
    struct timespec next, process0, thread0, process1, thread1;
    clock_gettime(CLOCK_MONOTONIC, &next);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process0);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &thread0);
    for (int i = 0; i < 30 * secs; ++i) {
        next.tv_nsec += 33333333;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process1);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &thread1);
    const double all = seconds_of(process1) - seconds_of(process0);
    const double main_thread = seconds_of(thread1) - seconds_of(thread0);
    printf("%s, %d frames a buffer: all %.3f s a minute, main thread %.3f, audio thread %.3f\n",
           SDL_GetCurrentAudioDriver(), have.samples, all * 60 / secs, main_thread * 60 / secs,
           (all - main_thread) * 60 / secs);
    SDL_CloseAudioDevice(device);
    SDL_Quit();
    return 0;
}
