// How the page's build and tests start Debian's Chromium.

// The page composites on the GPU as it does on a phone, here Chromium's own GL on the CPU
// (SwiftShader under ANGLE). With no GPU at all, the compositor would copy the WebGL canvas back
// to the CPU on every frame, on the page's own thread (10 MB at a phone's scale), which no phone
// does; the page's own drawing is the same either way. NOGPU=1 starts it with no GPU, as the
// tests did before, to compare the figures.
export const gpuOnTheCpu = process.env.NOGPU
  ? ['--disable-gpu']
  : ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'];
