// Windows under a window manager that frames them as Openbox does (e2e/linux_desktops starts it, with panels at
// the top and bottom that leave a work area): the activity window, opened and closed again several times, lies
// each time with its whole frame, title bar included, inside the work area. A window that was shown before reads
// as unframed while hidden, and a later open must still count the frame it really gets. The desktop pet stays
// above a framed window that opens or is clicked.
import { mkdirSync } from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";
import { startCdpProxy } from "./cdp_proxy.mjs";
import { check, chromium, rootChildren, runChecks, sleep, topLevel, until, x11On } from "./support.mjs";

const { values: options } = parseArgs({
  options: {
    port: { type: "string" },
    display: { type: "string" },
    opens: { type: "string", default: "3" },
    shots: { type: "string" },
  },
});
const DISPLAY = options.display;
const SHOTS = options.shots;
const x11 = (tool, args) => x11On(DISPLAY, tool, args);

const numbers = (text) => (text.split("=")[1] ?? "").split(",").map((value) => Number(value.trim()));

function workArea() {
  const [x, y, width, height] = numbers(x11("xprop", ["-root", "_NET_WORKAREA"]));
  return { x, y, width, height };
}

function shownWindow(title) {
  return x11("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]).split("\n").filter(Boolean)[0] ?? "";
}

// The window's outer frame on the root window: its own area grown by the frame the manager says it drew. The
// position comes from xwininfo: xdotool counts a reparented window's offset in its frame twice.
function outerFrame(id) {
  const info = x11("xwininfo", ["-id", id]);
  const field = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))?.[1] ?? NaN);
  const extents = x11("xprop", ["-id", id, "_NET_FRAME_EXTENTS"]);
  const [left, right, top, bottom] = /=/.test(extents) ? numbers(extents) : [0, 0, 0, 0];
  return {
    x: field("Absolute upper-left X") - left,
    y: field("Absolute upper-left Y") - top,
    width: field("Width") + left + right,
    height: field("Height") + top + bottom,
    frame: { left, right, top, bottom },
  };
}

// The frame once it has kept still for a while: a window manager frames, and the program may fit again, after
// the window maps.
async function settledFrame(id) {
  let last = "";
  let stillSince = Date.now();
  const deadline = Date.now() + 6000;
  for (;;) {
    const frame = outerFrame(id);
    const seen = JSON.stringify(frame);
    if (seen !== last) {
      last = seen;
      stillSince = Date.now();
    }
    if (Date.now() - stillSince >= 1000 || Date.now() > deadline) return frame;
    await sleep(100);
  }
}

const inside = (box, area) =>
  box.x >= area.x && box.y >= area.y && box.x + box.width <= area.x + area.width &&
  box.y + box.height <= area.y + area.height;

async function main() {
  if (SHOTS) mkdirSync(SHOTS, { recursive: true });
  const proxy = await startCdpProxy(`127.0.0.1:${options.port}`);
  const browser = await chromium.connectOverCDP(proxy.wsEndpoint, { timeout: 15000 });
  try {
    let settingsPage = null;
    for (const page of browser.contexts().flatMap((context) => context.pages())) {
      const label = await page.evaluate(() => window.__TINDREL_IPC__?.label).catch(() => null);
      if (label === "settings") settingsPage = page;
    }
    if (!settingsPage) throw new Error("the settings page is not there");
    const invoke = (name, args = {}) =>
      settingsPage.evaluate(
        ([n, a]) => window.__TINDREL_IPC__.request(n, a).then((v) => JSON.parse(v)),
        [name, JSON.stringify(args)],
      );

    const area = workArea();
    x11("xdotool", ["mousemove", String(area.x + area.width / 2), String(area.y + area.height / 2)]);
    for (let open = 1; open <= Number(options.opens); open += 1) {
      await invoke("activity_open");
      const id = await until("the activity window", () => shownWindow("Tindrel Activity")).catch(() => "");
      check(Boolean(id), `open ${open}: the activity window shows`);
      if (!id) break;
      const box = await settledFrame(id);
      check(box.frame.top > 0, `open ${open}: the window manager frames the activity window`, JSON.stringify(box));
      check(inside(box, area), `open ${open}: the activity window's whole frame lies inside the work area`,
        `frame ${JSON.stringify(box)}, work area ${JSON.stringify(area)}`);
      if (SHOTS) x11("import", ["-window", "root", path.join(SHOTS, `framed_activity_${open}.png`)]);
      await invoke("activity_hide");
      await until("the activity window to hide", () => !shownWindow("Tindrel Activity")).catch(() => {});
    }

    // The desktop pet stands above ordinary windows: the window manager stacks a window that opens or is clicked
    // on top, and the pet goes back above it.
    const current = await invoke("settings_get");
    await invoke("settings_save", { settings: { ...current, displayMode: "desktop", petFollowMouse: false } });
    const pet = await until("the desktop pet", () => x11("xdotool", ["search", "--onlyvisible", "--class", "^tindrel$"])
      .split("\n").filter(Boolean).find((id) => / 120x120[+-]/.test(x11("xwininfo", ["-id", id])))).catch(() => "");
    check(Boolean(pet), "the desktop pet shows under Openbox", x11("xdotool", ["search", "--onlyvisible", "--class",
      "^tindrel$"]).split("\n").map((id) => x11("xwininfo", ["-id", id]).match(/geometry .*/)?.[0]).join("; "));
    await invoke("activity_open");
    const activity = await until("the activity window", () => shownWindow("Tindrel Activity")).catch(() => "");
    if (pet && activity) {
      await settledFrame(activity);
      const above = () => {
        const order = rootChildren(DISPLAY);
        return order.indexOf(Number(pet)) > order.indexOf(topLevel(DISPLAY, Number(activity)));
      };
      check(await until("the pet above", above, 3000).catch(() => false),
        "the desktop pet stands above the framed activity window that opened after it");
      const box = outerFrame(activity);
      x11("xdotool", ["mousemove", String(box.x + box.width / 2), String(box.y + 8), "click", "1"]);
      await sleep(500);
      check(await until("the pet above", above, 3000).catch(() => false),
        "the desktop pet stands above the activity window after a click on its title bar");
      if (SHOTS) x11("import", ["-window", "root", path.join(SHOTS, "framed_activity_under_pet.png")]);
    }
    await invoke("activity_hide");
    await invoke("settings_save", { settings: { ...current, displayMode: "menuBar" } });
  } finally {
    await browser.close().catch(() => {});
    proxy.close();
  }
}

await runChecks("framed window", main);
