// The browser front end driven by playwright-core in Debian's chromium. It
// offers the small set of user actions the shared scenarios use.
import { chromium } from 'playwright-core';
import { join } from 'node:path';

export async function openBrowserUi(address, { width = 1050, height = 740 } = {}) {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage'],
  });
  const context = await browser.newContext({ viewport: { width, height }, acceptDownloads: true });
  const page = await context.newPage();
  const dialogs = [];
  const consoleErrors = [];
  page.on('dialog', async (dialog) => {
    dialogs.push(dialog.message());
    await dialog.accept();
  });
  page.on('console', (message) => {
    // The policy's frame-ancestors in a meta element is ignored by design (the server sends it as a header).
    if (message.type() === 'error' && !message.text().includes("'frame-ancestors' is ignored")) consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  await page.goto(address);
  await page.waitForFunction(() => document.getElementById('presetSelect')?.options.length > 0);

  return {
    kind: 'browser',
    page,
    dialogs,
    consoleErrors,
    text: (sel) => page.locator(sel).first().textContent(),
    value: (sel) => page.locator(sel).first().inputValue(),
    className: (sel) => page.locator(sel).first().getAttribute('class'),
    html: (sel) => page.locator(sel).first().innerHTML(),
    count: (sel) => page.locator(sel).count(),
    // Keystrokes as a user types them, one input event each.
    type: (sel, text) => page.locator(sel).first().pressSequentially(text),
    fill: (sel, text) => page.locator(sel).first().fill(text),
    clear: (sel) => page.locator(sel).first().fill(''),
    select: (sel, value) => page.locator(sel).first().selectOption(value),
    // A key, named ("Tab") or with modifiers ("Control+Shift+Z"), pressed in a control.
    press: (sel, keys) => page.locator(sel).first().press(keys),
    click: (sel) => page.locator(sel).first().click(),
    setFile: (sel, path) => page.locator(sel).first().setInputFiles(path),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    async waitFor(fn, arg, timeout = 10000) {
      await page.waitForFunction(fn, arg, { timeout });
    },
    // Clicks a save button and gives the saved file's suggested name and path.
    async save(sel, dir) {
      const [download] = await Promise.all([page.waitForEvent('download'), page.locator(sel).first().click()]);
      const path = join(dir, download.suggestedFilename());
      await download.saveAs(path);
      return { name: download.suggestedFilename(), path };
    },
    // Waits for an alert with this message (and dismisses it).
    async expectDialog(message, timeout = 10000) {
      const end = Date.now() + timeout;
      while (Date.now() < end) {
        const at = dialogs.indexOf(message);
        if (at >= 0) {
          dialogs.splice(at, 1);
          return;
        }
        await page.waitForTimeout(25);
      }
      throw new Error(`no dialog "${message}" (seen: ${JSON.stringify(dialogs)})`);
    },
    // The page area's size in CSS pixels.
    resize: (width, height) => page.setViewportSize({ width, height }),
    screenshot: (path) => page.screenshot({ path }),
    // A PNG of what the page area shows.
    viewShot: () => page.screenshot(),
    close: () => browser.close(),
  };
}
