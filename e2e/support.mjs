// What every desktop test script shares: Playwright from the page's npm packages, checks that count their
// failures, polling, and the X tools on the test's display.
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const { chromium } = createRequire(path.join(here, "..", "web", "package.json"))("playwright-core");

let failures = 0;

export function check(condition, what, detail = "") {
  console.log(`${condition ? "ok  " : "FAIL"} ${what}${detail && !condition ? `: ${detail}` : ""}`);
  if (!condition) failures += 1;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls until the probe answers something truthy; a probe that throws has simply not got there yet.
export async function until(what, probe, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch {
      // not there yet
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// A display that stops answering fails the call instead of hanging the script.
export function runOn(display, tool, args, encoding = "utf8") {
  return execFileSync(tool, args,
    { env: { ...process.env, DISPLAY: display }, encoding, maxBuffer: 64 << 20, timeout: 15000, killSignal: "SIGKILL" });
}

// The tool's trimmed output, or "" when it fails (xdotool exits non-zero when nothing matches).
export function x11On(display, tool, args) {
  try {
    return runOn(display, tool, args).trim();
  } catch {
    return "";
  }
}

// The children of the display's root window, bottom to top (xwininfo lists them top first), as numbers.
export function rootChildren(display) {
  return x11On(display, "xwininfo", ["-root", "-children"]).split("\n")
    .map((line) => line.match(/^\s+(0x[0-9a-f]+)\s/)).filter(Boolean).map(([, id]) => Number(id)).reverse();
}

// The child of the root window that holds the window: the frame a window manager put it in, or the window itself.
export function topLevel(display, id) {
  const xwininfo = (args) => x11On(display, "xwininfo", args);
  const root = Number(xwininfo(["-root"]).match(/Window id: (0x[0-9a-f]+)/)?.[1]);
  for (let at = id, steps = 0; steps < 10; steps += 1) {
    const parent = Number(xwininfo(["-children", "-id", String(at)]).match(/Parent window id: (0x[0-9a-f]+)/)?.[1]);
    if (!parent || parent === root) return at;
    at = parent;
  }
  return id;
}

// Runs the script's checks and ends the process with their verdict.
export async function runChecks(what, main) {
  try {
    await main();
  } catch (error) {
    console.error(`e2e: ${error.message}`);
    failures += 1;
  }
  if (failures > 0) console.error(`e2e: ${failures} ${what} check(s) failed`);
  process.exit(failures > 0 ? 1 : 0);
}
