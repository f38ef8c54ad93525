// Saves screenshots of the interface into docs/screenshots/: the browser front
// end at 1050 x 740 and 800 x 900 (with a drawn code), and the desktop window.
// Run: node tests/e2e/screenshots.mjs (after building).
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { openBrowserUi } from './lib/browser_ui.mjs';
import { openDesktopUi, startDisplay } from './lib/desktop_ui.mjs';
import { root, startServer } from './lib/env.mjs';

const out = join(root, 'docs/screenshots');
mkdirSync(out, { recursive: true });

async function fillExample(ui) {
  await ui.fill('input.payload[data-key="url"]', 'www.example.com/angebot');
  await ui.fill('#metaCompany', 'Muster GmbH');
  await ui.fill('#metaBranch', 'Zentrale');
  await ui.fill('#metaCity', 'Hamburg');
  await ui.click('#generateBtn');
  await ui.waitFor(() => document.getElementById('statusPill').textContent === 'Geprüft');
  await ui.evaluate(() => window.scrollTo(0, 0));
}

const server = await startServer();
try {
  for (const [width, height] of [[1050, 740], [800, 900]]) {
    const ui = await openBrowserUi(server.address, { width, height });
    await fillExample(ui);
    await ui.screenshot(join(out, `einzelcode-${width}x${height}.png`));
    await ui.close();
  }
} finally {
  server.stop();
}

const display = await startDisplay();
try {
  const ui = await openDesktopUi(display.display);
  await fillExample(ui);
  await ui.screenshot(join(out, 'desktop-fenster.png'));
  await ui.close();
} finally {
  display.stop();
}
console.log(`screenshots in ${out}`);
