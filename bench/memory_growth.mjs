// For bench/memory_growth.sh: sets the display mode and the focus length through the settings page's bridge and
// starts the timer, saying "started <phase>" once the timer runs, and leaves the program as it is otherwise; or,
// with --js-heap, collects the garbage of every page and prints the JavaScript heap then in use, in KiB (the
// largest of the pages': they share one renderer and its heap).
import { parseArgs } from "node:util";
import { startCdpProxy, WebSocket } from "../e2e/cdp_proxy.mjs";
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

// Over each page's own DevTools socket: Playwright would add a script world to every page it attaches to, which
// stays in the heap it measures.
async function jsHeapKiB() {
  const targets = await (await fetch(`http://127.0.0.1:${options.port}/json/list`)).json();
  let used = 0;
  for (const target of targets.filter((t) => t.type === "page" && t.webSocketDebuggerUrl)) {
    const socket = new WebSocket(target.webSocketDebuggerUrl, { perMessageDeflate: false });
    await new Promise((resolve, reject) => socket.once("open", resolve).once("error", reject));
    let id = 0;
    const answers = new Map();
    socket.on("message", (data) => {
      const message = JSON.parse(data.toString());
      answers.get(message.id)?.(message);
    });
    const send = (method) =>
      new Promise((resolve, reject) => {
        answers.set(++id, (message) => (message.error ? reject(new Error(message.error.message)) : resolve(message.result)));
        socket.send(JSON.stringify({ id, method }));
      });
    try {
      await send("HeapProfiler.collectGarbage");
      used = Math.max(used, (await send("Runtime.getHeapUsage")).usedSize);
    } finally {
      socket.close();
    }
  }
  return Math.round(used / 1024);
}

if (options["js-heap"]) {
  console.log(await jsHeapKiB());
  process.exit(0);
}

const proxy = await connect();
const browser = await chromium.connectOverCDP(proxy.wsEndpoint, { timeout: 30000 });
try {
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
