// orvelix-render's videos in Debian's headless chromium: a .webm and an
// .mp4 of one orbit load in a <video> element, last ten seconds, and play
// frames that show the stars.
//   node video_test.mjs ORVELIX_RENDER
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launchChromium, serveFolder } from './browser.mjs';

const [renderPath] = process.argv.slice(2);
if (!renderPath) {
  console.error('usage: node video_test.mjs ORVELIX_RENDER');
  process.exit(2);
}

let browser;
let site;
let folder;

before(async () => {
  folder = mkdtempSync(path.join(os.tmpdir(), 'orvelix-web-video.'));
  for (const name of ['orbit.webm', 'orbit.mp4'])
    execFileSync(renderPath, ['--width', '320', '--height', '240', '--seed', '7', path.join(folder, name)]);
  writeFileSync(path.join(folder, 'video.html'), '<!doctype html><video muted playsinline></video><canvas></canvas>');
  browser = await launchChromium();
  site = await serveFolder(folder);
});

after(async () => {
  await browser?.close();
  site?.server.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// Loads `name`, plays it, and answers its duration, its size, the frames it
// presented in a second and how many pixels of one of them are lit.
async function play(name) {
  const page = await browser.newPage();
  await page.goto(`${site.address}/video.html`);
  return page.evaluate(async (source) => {
    const video = document.querySelector('video');
    const failed = new Promise((_, reject) => {
      video.onerror = () => reject(new Error(`the video did not load: ${video.error?.message}`));
    });
    video.src = source;
    await Promise.race([new Promise((resolve) => { video.onloadedmetadata = resolve; }), failed]);
    let presented = 0;
    const counted = new Promise((resolve) => {
      const count = () => {
        presented += 1;
        if (presented < 10) video.requestVideoFrameCallback(count);
        else resolve();
      };
      video.requestVideoFrameCallback(count);
    });
    await video.play();
    await Promise.race([counted, failed, new Promise((resolve) => setTimeout(resolve, 5000))]);
    video.pause();
    const canvas = document.querySelector('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const context = canvas.getContext('2d');
    context.drawImage(video, 0, 0);
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let lit = 0;
    for (let i = 0; i < pixels.length; i += 4) if (pixels[i] > 96) lit += 1;
    return { duration: video.duration, width: video.videoWidth, height: video.videoHeight, presented, lit };
  }, name);
}

for (const name of ['orbit.webm', 'orbit.mp4']) {
  test(`${name} plays in a <video> element for ten seconds`, async () => {
    const played = await play(name);
    assert.ok(Math.abs(played.duration - 10) < 0.01, `duration ${played.duration}`);
    assert.deepEqual([played.width, played.height], [320, 240]);
    assert.ok(played.presented >= 10, `${played.presented} frames presented`);
    // 4028 stars on 76800 pixels: a frame of them lights hundreds.
    assert.ok(played.lit > 300, `${played.lit} pixels lit`);
  });
}
