// How the page's build and tests start Debian's Chromium, and make it a slow phone.

// The page composites on the GPU as it does on a phone, here Chromium's own GL on the CPU
// (SwiftShader under ANGLE). With no GPU at all, the compositor would copy the WebGL canvas back
// to the CPU on every frame, on the page's own thread (10 MB at a phone's scale), which no phone
// does; the page's own drawing is the same either way. NOGPU=1 starts it with no GPU, as the
// tests did before, to compare the figures.
export const gpuOnTheCpu = process.env.NOGPU
  ? ['--disable-gpu']
  : ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'];

// A phone in landscape: 915 x 412 CSS pixels at 2.6 device pixels each, with touch.
export const phone = {width: 915, height: 412, deviceScaleFactor: 2.6, isMobile: true,
                      hasTouch: true, isLandscape: true};

// Lighthouse's slow mobile profile on a puppeteer page: 1.6 Mbit/s down, 750 kbit/s up, 150 ms,
// the CPU 4x slower. Returns the page's CDP session.
export async function slowPhone(p) {
  const cdp = await p.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', {offline: false, latency: 150,
                                                      downloadThroughput: 1.6e6 / 8,
                                                      uploadThroughput: 750e3 / 8});
  await cdp.send('Emulation.setCPUThrottlingRate', {rate: 4});
  return cdp;
}
