// Windows on a small Linux screen without a window manager's help: the settings and activity windows are in the
// taskbar while shown and the popover and the pet are not (their _NET_WM_STATE, or an override-redirect panel), the
// activity window fits a 1366 x 768 screen with its Done button inside it, and the desktop pet shows no black where
// its shadow is when no compositing manager runs, its soft shadow once xcompmgr starts, and none again once it stops.
import { spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";
import { startCdpProxy } from "./cdp_proxy.mjs";
import { check, chromium, rootChildren, runChecks, runOn, sleep, until, x11On } from "./support.mjs";

const { values: options } = parseArgs({
  options: {
    port: { type: "string" },
    display: { type: "string" },
    width: { type: "string" },
    height: { type: "string" },
    "work-top": { type: "string" },
    shots: { type: "string" },
  },
});
const DISPLAY = options.display;
const SCREEN = { width: Number(options.width), height: Number(options.height) };
const WORK_TOP = Number(options["work-top"]);
const SHOTS = options.shots;
const x11 = (tool, args) => x11On(DISPLAY, tool, args);

function windowNamed(title) {
  return x11("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]).split("\n").filter(Boolean)[0] ?? "";
}

function geometry(id) {
  const shell = Object.fromEntries(
    x11("xdotool", ["getwindowgeometry", "--shell", id]).split("\n").map((line) => line.split("=")),
  );
  return { x: Number(shell.X), y: Number(shell.Y), width: Number(shell.WIDTH), height: Number(shell.HEIGHT) };
}

const skipsTaskbar = (id) => /_NET_WM_STATE_SKIP_TASKBAR/.test(x11("xprop", ["-id", id, "_NET_WM_STATE"]));
const overrideRedirect = (id) => /Override Redirect State: yes/.test(x11("xwininfo", ["-id", id]));

function screenshot(name) {
  const file = path.join(SHOTS, name);
  x11("import", ["-window", "root", file]);
  console.log(`     screenshot ${file}`);
}

// The pet panel's pixels as [r, g, b] triples, straight from the X server.
function petPixels(pet) {
  const crop = `${pet.width}x${pet.height}+${pet.x}+${pet.y}`;
  const rgb = runOn(DISPLAY, "import", ["-window", "root", "-crop", crop, "-depth", "8", "rgb:-"], "buffer");
  const pixels = [];
  for (let at = 0; at + 2 < rgb.length; at += 3) pixels.push([rgb[at], rgb[at + 1], rgb[at + 2]]);
  return pixels;
}

// Black pixels, and pixels of the wallpaper darkened as the soft shadow darkens it (to about 78 %).
function shadowCounts(pixels, wallpaper) {
  const near = (a, b, tolerance) => a.every((value, i) => Math.abs(value - b[i]) <= tolerance);
  const dimmed = wallpaper.map((value) => value * 0.78);
  return {
    black: pixels.filter((p) => p.every((value) => value < 12)).length,
    shadow: pixels.filter((p) => near(p, dimmed, 10)).length,
  };
}

async function main() {
  mkdirSync(SHOTS, { recursive: true });
  const proxy = await startCdpProxy(`127.0.0.1:${options.port}`);
  const browser = await chromium.connectOverCDP(proxy.wsEndpoint, { timeout: 15000 });
  let compositor = null;
  try {
    let settingsPage = null;
    let activityPage = null;
    for (const page of browser.contexts().flatMap((context) => context.pages())) {
      const label = await page.evaluate(() => window.__TINDREL_IPC__?.label).catch(() => null);
      if (label === "settings") settingsPage = page;
      if (label === "activity") activityPage = page;
    }
    if (!settingsPage || !activityPage) throw new Error("the settings and activity pages are not there");
    const invoke = (name, args = {}) =>
      settingsPage.evaluate(
        ([n, a]) => window.__TINDREL_IPC__.request(n, a).then((v) => JSON.parse(v)),
        [name, JSON.stringify(args)],
      );

    // The popover that the second start asked for is a part of the tray: out of the taskbar.
    const popover = windowNamed("Tindrel Timer");
    check(popover && skipsTaskbar(popover), "the popover stays out of the taskbar", x11("xprop", ["-id", popover]));

    x11("xdotool", ["mousemove", "600", "300"]);
    await invoke("settings_open");
    const settings = await until("the settings window", () => windowNamed("Tindrel Settings")).catch(() => "");
    check(settings && !skipsTaskbar(settings), "the settings window is in the taskbar while shown",
      settings && x11("xprop", ["-id", settings, "_NET_WM_STATE"]));

    await invoke("activity_open");
    const activity = await until("the activity window", () => windowNamed("Tindrel Activity")).catch(() => "");
    check(activity && !skipsTaskbar(activity), "the activity window is in the taskbar while shown",
      activity && x11("xprop", ["-id", activity, "_NET_WM_STATE"]));
    await sleep(700);
    const box = activity ? geometry(activity) : { x: -1, y: -1, width: 0, height: 0 };
    check(box.x >= 0 && box.y >= WORK_TOP && box.x + box.width <= SCREEN.width && box.y + box.height <= SCREEN.height,
      `the activity window lies inside the ${SCREEN.width} x ${SCREEN.height} screen's work area`, JSON.stringify(box));
    // The Done button can be reached inside the window: on screen or by scrolling the page.
    const done = await activityPage.evaluate(() => {
      const button = [...document.querySelectorAll("button")].find((b) => b.textContent === "Done");
      if (!button) return null;
      button.scrollIntoView({ block: "nearest" });
      const rect = button.getBoundingClientRect();
      return { top: rect.top, bottom: rect.bottom, viewport: window.innerHeight };
    });
    check(done && done.top >= 0 && done.bottom <= done.viewport, "the activity window's Done button is inside it",
      JSON.stringify(done));
    screenshot("activity_1366x768.png");
    await invoke("activity_hide");
    await settingsPage.evaluate(() => window.__TINDREL_IPC__.request("activity_hide", "{}")).catch(() => {});

    // The desktop pet on the wallpaper, first without a compositing manager.
    const current = await invoke("settings_get");
    await invoke("settings_save", { settings: { ...current, displayMode: "desktop", petFollowMouse: false } });
    const pet = await until("the desktop pet", () => {
      const ids = x11("xdotool", ["search", "--onlyvisible", "--class", "^tindrel$"]).split("\n").filter(Boolean);
      const found = ids.map((id) => ({ id, ...geometry(id) })).filter((w) => w.width === 120 && w.height === 120);
      return found[0];
    }).catch(() => null);
    if (!pet) throw new Error("the desktop pet did not show");
    check(overrideRedirect(pet.id), "the desktop pet's panel is no managed window: never in a taskbar");
    check(pet.x + pet.width <= SCREEN.width && pet.y >= WORK_TOP, "the desktop pet stands on the screen",
      JSON.stringify(pet));
    await sleep(600);
    // The panel's top-left corner draws nothing: the wallpaper shows there.
    const wallpaper = petPixels(pet)[0];
    let counts = shadowCounts(petPixels(pet), wallpaper);
    check(counts.black === 0 && counts.shadow === 0, "without a compositor the pet shows no black and no half-dark pixel",
      JSON.stringify(counts));
    screenshot("pet_without_compositor.png");

    compositor = spawn("xcompmgr", [], { env: { ...process.env, DISPLAY }, stdio: "ignore" });
    compositor.on("error", () => {});
    counts = await until("the soft shadow", () => {
      const seen = shadowCounts(petPixels(pet), petPixels(pet)[0]);
      return seen.shadow > 100 && seen;
    }, 8000).catch(() => shadowCounts(petPixels(pet), petPixels(pet)[0]));
    check(counts.shadow > 100 && counts.black === 0, "a compositor that starts brings the soft shadow back",
      JSON.stringify(counts));
    screenshot("pet_with_compositor.png");

    compositor.kill();
    await new Promise((resolve) => compositor.once("exit", resolve));
    compositor = null;
    counts = await until("the shadow to go", () => {
      const seen = shadowCounts(petPixels(pet), petPixels(pet)[0]);
      return seen.shadow === 0 && seen.black === 0 && seen;
    }, 8000).catch(() => shadowCounts(petPixels(pet), petPixels(pet)[0]));
    check(counts.shadow === 0 && counts.black === 0, "a compositor that stops leaves no black behind the pet",
      JSON.stringify(counts));
    screenshot("pet_after_compositor.png");

    // A faint pet under its countdown: without a compositor both still show, solid. Rows from 30 down hold only the
    // pet, rows above 24 only the countdown.
    await invoke("timer_start");
    for (const petOpacity of [35, 20]) {
      await invoke("settings_save", { settings: { ...current, displayMode: "desktop", petFollowMouse: false, petOpacity,
        showDesktopPetCountdown: true } });
      // Frames drawn before the save still show the last opacity for a moment.
      await sleep(1200);
      const drawn = (pixels) =>
        pixels.filter((p) => p.some((value, i) => Math.abs(value - pixels[0][i]) > 10)).length;
      const seen = await until(`the pet at opacity ${petOpacity}`, () => {
        const pixels = petPixels(pet);
        const counts = { pet: drawn(pixels.slice(120 * 30)), countdown: drawn(pixels.slice(0, 120 * 24)) };
        return counts.pet > 1000 && counts.countdown > 100 && counts;
      }, 5000).catch(() => {
        const pixels = petPixels(pet);
        return { pet: drawn(pixels.slice(120 * 30)), countdown: drawn(pixels.slice(0, 120 * 24)) };
      });
      check(seen.pet > 1000 && seen.countdown > 100,
        `without a compositor the pet and its countdown show at opacity ${petOpacity}`, JSON.stringify(seen));
      screenshot(`pet_without_compositor_${petOpacity}.png`);
    }
    await invoke("timer_reset");

    // No window manager stacks anything here: a window of another program that maps after the pet starts on top,
    // and the pet goes back above it.
    const other = spawn("xmessage", ["-name", "ordinary", "-geometry", `+${pet.x - 40}+${pet.y + 20}`, "ordinary"],
      { env: { ...process.env, DISPLAY }, stdio: "ignore" });
    other.on("error", () => {});
    try {
      const ordinary = await until("the other program's window",
        () => x11("xdotool", ["search", "--onlyvisible", "--name", "^ordinary$"]).split("\n")[0]).catch(() => "");
      const above = () => {
        const order = rootChildren(DISPLAY);
        return order.indexOf(Number(pet.id)) > order.indexOf(Number(ordinary));
      };
      check(ordinary && await until("the pet above it", above, 3000).catch(() => false),
        "the desktop pet goes above a window that maps after it", `window ${ordinary || "not shown"}`);
      screenshot("pet_above_ordinary_window.png");

      // The same window kept on top, as a panel's calendar is: raised over the pet, it stays there.
      if (ordinary) {
        x11("xprop", ["-id", ordinary, "-f", "_NET_WM_WINDOW_TYPE", "32a", "-set", "_NET_WM_WINDOW_TYPE",
          "_NET_WM_WINDOW_TYPE_UTILITY"]);
        x11("xprop", ["-id", ordinary, "-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"]);
        x11("xdotool", ["windowraise", ordinary]);
        await sleep(1500);
        const order = rootChildren(DISPLAY);
        check(order.indexOf(Number(ordinary)) > order.indexOf(Number(pet.id)),
          "a window kept on top stays above the desktop pet after a second and a half",
          `stacking index window ${order.indexOf(Number(ordinary))}, pet ${order.indexOf(Number(pet.id))}`);
        screenshot("pet_below_window_kept_on_top.png");
      }
    } finally {
      other.kill();
    }
    await invoke("settings_save", { settings: { ...current, displayMode: "menuBar" } });
  } finally {
    if (compositor) compositor.kill();
    await browser.close().catch(() => {});
    proxy.close();
  }
}

await runChecks("window", main);
