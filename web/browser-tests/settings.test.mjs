// The settings window in the shipped web engine against a mock core: its three tabs in both languages and all five
// themes (screenshots), the window's bands, and the draft, stepper, save and system operations.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { openBrowser, SETTINGS, SHOTS } from "./harness.mjs";
import { installViewsCore } from "./mockTimerCore.mjs";
import { installUpdateCore } from "./mockUpdateCore.mjs";

const IDLE = { phase: "idle", remainingSeconds: 1500, totalSeconds: 1500, completedFocusSessions: 0, isRunning: false, isPaused: false };
const THEMES = ["tomato", "native", "warm", "neon", "pink"];

let harness;
before(async () => {
  harness = await openBrowser();
});
after(async () => {
  await harness?.close();
});

async function open({ settings = {}, core = {}, snapshot = IDLE } = {}) {
  const { page, errors } = await harness.openWindow("settings", {
    settings: { ...SETTINGS, ...settings },
    reducedMotion: "reduce",
    init: [
      [installViewsCore, { snapshot, history: "none" }],
      [installUpdateCore, core],
    ],
  });
  await page.locator(".px-set-panel.active").waitFor();
  return { page, errors };
}

const tab = (page, index) => page.locator(".px-set-tab").nth(index).click();
const texts = (page, selector) => page.locator(selector).allTextContents();
const savedSettings = (page) =>
  page.evaluate(() => window.__mockCore.calls.filter((c) => c === "settings_save").length);

describe("settings window look", () => {
  const words = {
    en: { tabs: ["COMPANION", "FOCUS", "SYSTEM"], save: "SAVE", system: "LAUNCH AT LOGIN", focus: "JOURNEY RULES" },
    zh: { tabs: ["伙伴", "专注", "系统"], save: "保存", system: "登录时启动", focus: "专注规则" },
  };
  for (const language of ["en", "zh"]) {
    for (const theme of THEMES) {
      it(`shows all three tabs in ${language} with the ${theme} theme`, async () => {
        const { page, errors } = await open({ settings: { language, pixelTheme: theme, displayMode: theme === "warm" ? "lawn" : "desktop" } });
        assert.deepEqual(await texts(page, ".px-set-tab"), words[language].tabs);
        assert.equal(await page.locator(".px-save-btn").textContent(), words[language].save);
        const layout = await page.evaluate(() => {
          const height = (s) => Math.round(document.querySelector(s).getBoundingClientRect().height);
          const root = document.querySelector(".px-settings");
          return {
            root: [root.offsetWidth, root.offsetHeight],
            bands: [height(".px-set-header"), height(".px-set-tabs"), height(".px-save-bar")],
            sideways: document.querySelector(".px-set-body").scrollWidth > document.querySelector(".px-set-body").clientWidth,
          };
        });
        assert.deepEqual(layout, { root: [440, 660], bands: [72, 42, 55], sideways: false });
        for (const [index, name] of ["companion", "focus", "system"].entries()) {
          await tab(page, index);
          const shown = await page.evaluate(() =>
            [...document.querySelectorAll(".px-set-panel")].map((p) => getComputedStyle(p).display !== "none"),
          );
          assert.deepEqual(shown, [0, 1, 2].map((i) => i === index), "only the selected tab's panel shows");
          assert.equal(await page.locator(".px-set-tab.active").getAttribute("aria-current"), "page");
          if (name === "focus") {
            assert.ok((await texts(page, ".px-set-panel.active .px-field-title")).includes(words[language].focus));
            await page.locator(".px-notification-permission").waitFor();
          }
          if (name === "system") assert.ok((await texts(page, ".px-system-row > span:first-child")).includes(words[language].system));
          await page.screenshot({ path: join(SHOTS, `settings-${name}-${language}-${theme}.png`) });
          // The lower part of a tab that scrolls, for a look at the rows below the fold.
          if (await page.evaluate(() => { const body = document.querySelector(".px-set-body"); body.scrollTop = body.scrollHeight; return body.scrollTop > 0; })) {
            await page.screenshot({ path: join(SHOTS, `settings-${name}-${language}-${theme}-end.png`) });
            await page.evaluate(() => (document.querySelector(".px-set-body").scrollTop = 0));
          }
        }
        assert.deepEqual(errors, []);
        await page.close();
      });
    }
  }

  it("the language drop-down opens its menu over the card, light in the pink theme", async () => {
    const { page } = await open({ settings: { pixelTheme: "pink" } });
    await tab(page, 2);
    await page.locator(".px-select").click();
    await page.locator(".px-select-menu").waitFor();
    const look = await page.evaluate(() => {
      const menu = getComputedStyle(document.querySelector(".px-select-menu"));
      const active = getComputedStyle(document.querySelector(".px-select-option.active"));
      return [menu.backgroundColor, active.color, active.backgroundColor];
    });
    assert.deepEqual(look, ["rgb(255, 247, 251)", "rgb(122, 0, 60)", "rgb(255, 208, 224)"]);
    await page.screenshot({ path: join(SHOTS, "settings-select-open-pink.png") });
    await page.close();
  });
});

describe("settings window behaviour", () => {
  it("steppers clamp, presets follow the values and SAVE stores the draft", async () => {
    const { page } = await open();
    await tab(page, 1);
    const field = page.locator("#focus-minutes");
    await field.fill("500");
    assert.equal(await field.inputValue(), "180");
    await field.fill("");
    assert.equal(await field.inputValue(), "1");
    await page.getByRole("button", { name: "FOCUS DURATION -" }).click();
    assert.equal(await field.inputValue(), "1", "the minus button at 1 stays at 1");
    await page.getByRole("button", { name: "CLASSIC 25 / 5" }).click();
    assert.deepEqual(await texts(page, ".px-preset-row .active"), ["CLASSIC 25 / 5"]);
    await page.getByRole("button", { name: "LONG BREAK INTERVAL +" }).click();
    assert.deepEqual(await texts(page, ".px-preset-row .active"), ["CUSTOM"]);
    await page.getByRole("button", { name: "FOCUS DURATION +" }).click();
    assert.match(await page.locator(".px-unsaved-indicator").textContent(), /UNSAVED CHANGES/);
    await page.locator(".px-save-btn").click();
    await page.locator(".px-unsaved-indicator").waitFor({ state: "detached" });
    assert.equal(await savedSettings(page), 1);
    assert.equal(await field.inputValue(), "26");
    await page.close();
  });

  it("modes show their extra rows, the palette and language switch at once", async () => {
    const { page } = await open();
    await page.getByRole("button", { name: "DESKTOP" }).click();
    assert.equal(await page.locator(".px-follow-row").count(), 1);
    await page.getByRole("button", { name: "LAWN", exact: true }).click();
    assert.equal(await page.locator(".px-follow-row").count(), 0);
    assert.deepEqual(await texts(page, ".px-lawn-position button span"), ["TOP", "BOTTOM", "LEFT", "RIGHT"]);
    await page.getByRole("button", { name: "Soft Pink" }).click();
    assert.equal(await page.locator("main.px-settings").getAttribute("data-pixel-theme"), "pink");
    await tab(page, 2);
    for (const key of ["Enter", " ", "ArrowDown"]) {
      await page.locator(".px-select").press(key);
      assert.equal(await page.locator(".px-select").getAttribute("aria-expanded"), "true", `${JSON.stringify(key)} opens the list`);
      await page.locator(".px-select").press("Escape");
      assert.equal(await page.locator(".px-select-menu").count(), 0, "Escape closes it");
    }
    await page.locator(".px-select").press("ArrowDown");
    await page.getByRole("option", { name: "中文" }).click();
    assert.equal(await page.locator(".px-set-title").textContent(), "配置");
    await page.close();
  });

  it("launch at login switches the autostart entry; the notification button's failure says what is missing", async () => {
    const { page } = await open();
    await tab(page, 2);
    const launch = page.locator(".px-system-row").nth(1).locator(".px-toggle");
    await page.waitForFunction(() => !document.querySelectorAll(".px-system-row .px-toggle")[0].hasAttribute("aria-disabled"));
    assert.equal(await launch.getAttribute("aria-pressed"), "false");
    await launch.click();
    await page.waitForFunction(() => document.querySelectorAll(".px-system-row .px-toggle")[0].getAttribute("aria-pressed") === "true");
    assert.equal(await page.evaluate(() => window.__updateCore.core.autostart), true);
    await tab(page, 1);
    await page.getByRole("button", { name: "OPEN NOTIFICATION SETTINGS" }).click();
    await page.locator(".px-notification-permission small").waitFor();
    assert.equal(
      await page.locator(".px-notification-permission small").textContent(),
      "Could not open the notification settings. Cannot open the notification settings of Xfce: xfce4-notifyd-config is not installed; it comes with the Xfce notification service (xfce4-notifyd)",
    );
    assert.deepEqual(await page.evaluate(() => window.__updateCore.core.opened), ["notification settings"]);
    await page.close();
  });

  it("the notification notice is tinted with the theme's own danger colour", async () => {
    for (const theme of THEMES) {
      const { page } = await open({ settings: { pixelTheme: theme } });
      await tab(page, 1);
      await page.locator(".px-notification-permission").waitFor();
      const { border, image } = await page.evaluate(() => {
        const style = getComputedStyle(document.querySelector(".px-notification-permission"));
        return { border: style.borderTopColor, image: style.backgroundImage };
      });
      const tint = border.replace(/^rgb\((.*)\)$/, "rgba($1, 0.1)");
      assert.ok(image.includes(tint), `${theme}: ${image} is 10% of the danger border ${border}`);
      await page.close();
    }
  });

  it("the status card asks for a manual check and shows an offered version", async () => {
    const { page } = await open();
    await tab(page, 2);
    await page.waitForFunction(() => document.querySelector("#app-update-heading + p").textContent === "VERSION 0.3.3");
    await page.locator(".px-update-action").click();
    await page.locator(".px-update-signal").click();
    assert.deepEqual(await page.evaluate(() => window.__updateCore.core.calls), [{ manual: true }, { manual: true }]);
    await page.evaluate(() => window.__mockCore.emit("update:availability", { currentVersion: "0.3.3", version: "0.4.0", date: null, notes: null }));
    await page.locator(".px-update-status.available").waitFor();
    assert.equal(await page.locator(".px-update-status span:last-child").textContent(), "Version 0.4.0 is available");
    await page.screenshot({ path: join(SHOTS, "settings-system-update-available.png") });
    await page.close();
  });
});

describe("settings window by keyboard", () => {
  /** Presses Tab until the focus is on an element matching the selector (at most 40 times). */
  async function tabTo(page, selector) {
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press("Tab");
      if (await page.evaluate((s) => document.activeElement?.matches(s) ?? false, selector)) return;
    }
    throw new Error(`Tab never reached ${selector}`);
  }
  const focused = (page) => page.evaluate(() => document.activeElement?.className ?? "");
  const tileLook = (page, index) =>
    page.evaluate((i) => {
      const style = getComputedStyle(document.querySelectorAll(".px-set-panel .pet-choice")[i]);
      return { border: style.borderTopColor, ring: style.boxShadow, outline: style.outlineStyle };
    }, index);

  it("the pet tiles show focus and hover with the accent border and its ring; Space picks the focused one", async () => {
    for (const theme of THEMES) {
      const { page } = await open({ settings: { pixelTheme: theme, petSpecies: "tomato" } });
      const accent = await page.evaluate(() => {
        const probe = document.createElement("i");
        probe.style.color = getComputedStyle(document.querySelector(".px-settings")).getPropertyValue("--quillory-accent");
        document.body.append(probe);
        return getComputedStyle(probe).color;
      });
      const resting = await tileLook(page, 2);
      assert.notEqual(resting.border, accent, `${theme}: a tile at rest has no accent border`);
      // Tile 1 is the fox: Tab to the first tile (the selected tomato), then one more.
      await tabTo(page, ".pet-choice");
      await page.keyboard.press("Tab");
      const focus = await tileLook(page, 1);
      assert.equal(focus.border, accent, `${theme}: focus border`);
      assert.match(focus.ring, /rgba\(.*0\.18\)/, `${theme}: focus ring`);
      assert.equal(focus.outline, "solid", `${theme}: focus outline`);
      await page.locator(".px-set-panel .pet-choice").nth(4).hover();
      const hover = await tileLook(page, 4);
      assert.equal(hover.border, accent, `${theme}: hover border`);
      assert.match(hover.ring, /rgba\(.*0\.18\)/, `${theme}: hover ring`);
      await page.keyboard.press(" ");
      assert.equal(await page.locator(".px-set-panel .pet-choice").nth(1).getAttribute("aria-pressed"), "true");
      assert.match(await focused(page), /pet-choice/, "the focus stays on the tile");
      if (theme === "pink") await page.screenshot({ path: join(SHOTS, "settings-tile-focus-pink.png") });
      await page.close();
    }
  });

  it("each tab opens at its top", async () => {
    const { page } = await open({ settings: { displayMode: "lawn" } });
    const scrolled = await page.evaluate(() => {
      const body = document.querySelector(".px-set-body");
      body.scrollTop = body.scrollHeight;
      return body.scrollTop;
    });
    assert.ok(scrolled > 0, "the companion tab scrolls");
    await tab(page, 1);
    assert.equal(await page.evaluate(() => document.querySelector(".px-set-body").scrollTop), 0);
    await page.close();
  });

  it("after SAVE and the launch-at-login switch the focus stays on the control that was used", async () => {
    const { page } = await open();
    await page.getByRole("button", { name: "DESKTOP" }).click();
    await page.locator(".px-unsaved-indicator").waitFor();
    await page.locator(".px-save-btn").focus();
    await page.keyboard.press("Enter");
    await page.locator(".px-unsaved-indicator").waitFor({ state: "detached" });
    assert.equal(await savedSettings(page), 1);
    assert.match(await focused(page), /px-save-btn/);

    await tab(page, 2);
    await page.waitForFunction(() => !document.querySelectorAll(".px-system-row .px-toggle")[0].hasAttribute("aria-disabled"));
    await page.locator(".px-system-row .px-toggle").first().focus();
    await page.keyboard.press(" ");
    await page.waitForFunction(() => document.querySelectorAll(".px-system-row .px-toggle")[0].getAttribute("aria-pressed") === "true");
    assert.match(await focused(page), /px-toggle/);
    await page.close();
  });

});

describe("notification status", () => {
  // A server the bus starts and that never answers: after the bus's time-out the core's text shows, whole.
  const failure =
    "Failed to read notification settings: Did not receive a reply. Possible causes include: the remote application did not send a reply, the message bus security policy blocked the reply, the reply timeout expired, or the network connection was broken.";
  for (const [language, lead] of [["en", "Could not ask the desktop's notification service."], ["zh", "无法询问桌面的通知服务。"]]) {
    it(`a failed status query shows the bus's error in ${language}`, async () => {
      const { page, errors } = await open({ settings: { language }, core: { notifications: { error: failure } } });
      await tab(page, 1);
      await page.locator(".px-notification-error small").waitFor();
      assert.deepEqual(await texts(page, ".px-notification-error > *"), [lead, failure]);
      assert.equal(await page.locator(".px-notification-permission").count(), 0);
      const box = await page.evaluate(() => {
        const notice = document.querySelector(".px-notification-error").getBoundingClientRect();
        const panel = document.querySelector(".px-set-body").getBoundingClientRect();
        return { inside: notice.left >= panel.left && notice.right <= panel.right, sideways: document.querySelector(".px-set-body").scrollWidth > document.querySelector(".px-set-body").clientWidth };
      });
      assert.deepEqual(box, { inside: true, sideways: false });
      await page.locator(".px-notification-error").scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(SHOTS, `settings-notification-error-${language}.png`) });
      // The server answers at last: its status replaces the error at the next focus gain.
      await page.evaluate(() => {
        window.__updateCore.core.notifications = { enabled: false };
        window.__mockCore.emit("framework:focus-changed", { label: "settings", focused: true });
      });
      await page.locator(".px-notification-permission").waitFor();
      assert.equal(await page.locator(".px-notification-error").count(), 0);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

describe("notification status of any length", () => {
  // Any program can own the service's name on the bus and choose its error: a few wrapped lines of it show.
  it("an error of 200,000 characters keeps the notice a few lines high inside the panel", async () => {
    const failure = `Failed to read notification settings: \x1b]52;c;b3duZWQ=\x07\r\x1b[2J${"x".repeat(200_000)}`;
    const { page, errors } = await open({ core: { notifications: { error: failure } } });
    await tab(page, 1);
    await page.locator(".px-notification-error small").waitFor();
    const box = await page.evaluate(() => {
      const notice = document.querySelector(".px-notification-error").getBoundingClientRect();
      const body = document.querySelector(".px-set-body");
      const panel = body.getBoundingClientRect();
      return {
        inside: notice.left >= panel.left && notice.right <= panel.right,
        sideways: body.scrollWidth > body.clientWidth,
        height: notice.height,
        shown: document.querySelector(".px-notification-error small").textContent.length,
      };
    });
    assert.equal(box.inside, true, JSON.stringify(box));
    assert.equal(box.sideways, false, JSON.stringify(box));
    assert.ok(box.height <= 160, JSON.stringify(box));
    assert.ok(box.shown <= 401, JSON.stringify(box));
    await page.locator(".px-notification-error").scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(SHOTS, "settings-notification-error-long.png") });
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe("status card", () => {
  it("a build without an update host says so when SYSTEM first shows, before any check", async () => {
    const { page, errors } = await open({ core: { updateHost: false } });
    await tab(page, 2);
    await page.waitForFunction(() => document.querySelector(".px-update-status").classList.contains("notConfigured"));
    assert.equal(await page.locator(".px-update-status span:last-child").textContent(), "This build does not check for updates");
    assert.deepEqual(await page.evaluate(() => window.__updateCore.core.calls), [], "no check was asked for");
    assert.deepEqual(errors, []);
    await page.close();
  });

  it("the status card follows the update window's last check", async () => {
    const { page } = await open();
    await tab(page, 2);
    const card = () => page.evaluate(() => {
      const status = document.querySelector(".px-update-status");
      return [status.className, status.querySelector("span:last-child").textContent];
    });
    await page.evaluate(() => window.__mockCore.emit("update:status", { status: "checking", error: null }));
    await page.waitForFunction(() => document.querySelector(".px-update-status").classList.contains("checking"));
    assert.deepEqual(await card(), ["px-update-status checking", "CHECKING..."]);
    await page.evaluate(() => window.__mockCore.emit("update:status", { status: "error", error: "network" }));
    await page.waitForFunction(() => document.querySelector(".px-update-status").classList.contains("error"));
    assert.deepEqual(await card(), ["px-update-status error", "Could not reach the update service"]);
    await page.evaluate(() => window.__mockCore.emit("update:status", { status: "error", error: "notConfigured" }));
    await page.waitForFunction(() => document.querySelector(".px-update-status").classList.contains("notConfigured"));
    assert.deepEqual(await card(), ["px-update-status notConfigured", "This build does not check for updates"]);
    await page.evaluate(() => window.__mockCore.emit("update:status", { status: "upToDate", error: null }));
    await page.waitForFunction(() => document.querySelector(".px-update-status").classList.contains("upToDate"));
    assert.deepEqual(await card(), ["px-update-status upToDate", "You\u2019re up to date"]);
    // Anything else is not a status: the card keeps what it said.
    await page.evaluate(() => window.__mockCore.emit("update:status", { status: "rebooting" }));
    await page.evaluate(() => window.__mockCore.emit("update:status", { status: "available", error: null }));
    await page.evaluate(() => window.__mockCore.emit("update:availability", { version: "0.4.0" }));
    await page.waitForFunction(() => document.querySelector(".px-update-status").classList.contains("available"));
    assert.deepEqual(await card(), ["px-update-status available", "Version 0.4.0 is available"]);
    await page.close();
  });
});
