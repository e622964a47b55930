// What the browser tests and the browser benchmark share: a web server on
// 127.0.0.1 for one folder, Debian's chromium started headless, and the
// canvas's pixels as the page holds them.
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Serves the files of `folder` on a free port; answers the server and its address.
export async function serveFolder(folder) {
  const server = createServer(async (request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = path.join(folder, path.normalize(name).replace(/^(\.\.[/\\])+/, ''));
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, address: `http://127.0.0.1:${server.address().port}` };
}

// The chromium to drive: $CHROMIUM, or the one on PATH.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to its path)');
}

export async function launchChromium() {
  const args = [
    '--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    // Timers of a page nobody looks at would otherwise be slowed down.
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
  ];
  // Chromium will not start as root with its sandbox.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: findChromium(), headless: true, args });
}

// The screen's RGBA bytes: every canvas of the page's tile grid read with
// getImageData and put where it lies.
export async function readCanvas(page) {
  const encoded = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    const width = Number(screen.dataset.width);
    const height = Number(screen.dataset.height);
    const data = new Uint8Array(width * height * 4);
    for (const canvas of screen.querySelectorAll('canvas')) {
      const tile = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      const x = Number(canvas.dataset.x);
      const y = Number(canvas.dataset.y);
      for (let row = 0; row < canvas.height; ++row) {
        data.set(tile.subarray(row * canvas.width * 4, (row + 1) * canvas.width * 4), ((y + row) * width + x) * 4);
      }
    }
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return { width, height, base64: btoa(text) };
  });
  return { width: encoded.width, height: encoded.height, rgba: Buffer.from(encoded.base64, 'base64') };
}

// How many pixels of an RGBA image are not black.
export function litPixels(image) {
  let lit = 0;
  for (let i = 0; i < image.rgba.length; i += 4) {
    if (image.rgba[i] | image.rgba[i + 1] | image.rgba[i + 2]) ++lit;
  }
  return lit;
}
