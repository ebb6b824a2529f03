// For bench/memory_growth.sh: sets the display mode and the focus length through the settings page's bridge and
// starts the timer, saying "started <phase>" once the timer runs, and leaves the program as it is otherwise; or,
// with --js-heap, collects the garbage of every page and prints the JavaScript heap then in use, in KiB (the
// largest of the pages': they share one renderer and its heap).
import { parseArgs } from "node:util";
import { startCdpProxy } from "../e2e/cdp_proxy.mjs";
import { chromium, sleep } from "../e2e/support.mjs";

const { values: options } = parseArgs({
  options: {
    port: { type: "string" },
    mode: { type: "string" },
    "focus-minutes": { type: "string" },
    "js-heap": { type: "boolean" },
  },
});

async function settingsPage(browser) {
  for (let attempt = 0; attempt < 100; attempt++) {
    for (const page of browser.contexts().flatMap((context) => context.pages())) {
      const label = await page.evaluate(() => window.__TINDREL_IPC__?.label).catch(() => null);
      if (label === "settings") return page;
    }
    await sleep(200);
  }
  throw new Error("the settings page is not there");
}

// The debugging endpoint answers once the web engine has started.
async function connect() {
  for (let attempt = 0; ; attempt++) {
    try {
      return await startCdpProxy(`127.0.0.1:${options.port}`);
    } catch (error) {
      if (attempt >= 150) throw error;
      await sleep(200);
    }
  }
}

const proxy = await connect();
const browser = await chromium.connectOverCDP(proxy.wsEndpoint, { timeout: 30000 });
async function jsHeapKiB() {
  let used = 0;
  for (const page of browser.contexts().flatMap((context) => context.pages())) {
    const session = await page.context().newCDPSession(page);
    try {
      await session.send("HeapProfiler.collectGarbage");
      const usage = await session.send("Runtime.getHeapUsage");
      used = Math.max(used, usage.usedSize);
    } finally {
      await session.detach().catch(() => {});
    }
  }
  return Math.round(used / 1024);
}

try {
  if (options["js-heap"]) {
    console.log(await jsHeapKiB());
    await browser.close().catch(() => {});
    await proxy.close?.();
    process.exit(0);
  }
  const page = await settingsPage(browser);
  const invoke = (name, args = {}) =>
    page.evaluate(([n, a]) => window.__TINDREL_IPC__.request(n, a).then((v) => JSON.parse(v)), [name, JSON.stringify(args)]);
  const current = await invoke("settings_get");
  const saved = await invoke("settings_save", {
    settings: { ...current, displayMode: options.mode, focusMinutes: Number(options["focus-minutes"]) },
  });
  if (saved.displayMode !== options.mode) throw new Error(`the display mode stayed ${saved.displayMode}`);
  await invoke("timer_start");
  const state = await invoke("timer_get_state");
  if (state.phase === "idle" || state.isRunning === false) throw new Error(`the timer did not start: ${JSON.stringify(state)}`);
  console.log(`started ${state.phase}`);
} finally {
  await browser.close().catch(() => {});
  await proxy.close?.();
}
process.exit(0);
