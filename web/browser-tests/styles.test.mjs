// The stylesheet's palettes and shared components on a fixture page, looked at in every theme.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { openBrowser, SHOTS } from "./harness.mjs";

const THEMES = ["tomato", "native", "warm", "neon", "pink"];

function fixture(themes) {
  const column = (theme) => `
    <div class="px-settings adventure-surface bg-app text-app" data-pixel-theme="${theme}" style="padding:8px;display:grid;gap:8px;height:auto">
      <b>${theme}</b>
      <div class="px-controls" style="padding:0"><button class="px-btn px-btn-primary">START</button><button class="px-btn">SKIP</button><button class="px-btn">RESET</button></div>
      <div class="pet-picker">${[0, 1, 2]
        .map((i) => `<button class="pet-choice${i === 1 ? " active" : ""}" data-label="Pet ${i}"><canvas class="pet-option-preview" width="96" height="96"></canvas></button>`)
        .join("")}</div>
      <section class="adventure-pet-stage">stage</section>
      <div class="adventure-progress-route" style="--route-segment-count:20">${Array.from({ length: 20 }, (_, i) =>
        `<span class="adventure-progress-route-segment${i < 12 ? " is-filled" : ""}"></span>`).join("")}</div>
      <footer class="px-footer"><button class="px-footer-link">ACTIVITY</button><button class="px-footer-link">LOADOUT</button></footer>
      <p class="px-camp-message">专注伙伴与你同行 · running text</p>
    </div>`;
  return `<div id="fixture" style="display:grid;grid-template-columns:repeat(${themes.length},1fr);gap:6px">${themes.map(column).join("")}</div>`;
}

let harness;
before(async () => {
  harness = await openBrowser();
});
after(async () => {
  await harness?.close();
});

describe("page styles", () => {
  it("every theme colours the shared components from its palette", async () => {
    const { page } = await harness.openWindow("settings", { size: [1100, 330] });
    await page.locator("main.px-settings").waitFor();
    await page.evaluate((html) => {
      document.getElementById("root").hidden = true;
      document.body.insertAdjacentHTML("beforeend", html);
    }, fixture(THEMES));
    await page.screenshot({ path: join(SHOTS, "themes.png") });

    const looks = await page.evaluate(() =>
      [...document.querySelectorAll("#fixture > .px-settings")].map((root) => {
        const style = getComputedStyle(root);
        const segments = [...root.querySelectorAll(".adventure-progress-route-segment")];
        return {
          theme: root.dataset.pixelTheme,
          text: style.color,
          border: style.getPropertyValue("--quillory-border").trim(),
          primary: getComputedStyle(root.querySelector(".px-btn-primary")).backgroundColor,
          filled: segments.filter((s) => s.classList.contains("is-filled")).length,
          filledLooksDifferent:
            getComputedStyle(segments[0]).backgroundColor + getComputedStyle(segments[0]).opacity !==
            getComputedStyle(segments[19]).backgroundColor + getComputedStyle(segments[19]).opacity,
          tick: getComputedStyle(root.querySelector(".pet-choice.active"), "::after").content,
          runningFont: getComputedStyle(root.querySelector(".px-camp-message")).fontFamily,
        };
      }),
    );
    const accents = { tomato: "rgb(242, 86, 57)", native: "rgb(52, 199, 89)", warm: "rgb(255, 111, 0)", neon: "rgb(5, 217, 232)", pink: "rgb(255, 105, 180)" };
    for (const look of looks) {
      assert.equal(look.primary, accents[look.theme], `${look.theme} primary button`);
      assert.equal(look.filled, 12);
      assert.ok(look.filledLooksDifferent, `${look.theme} route shows its progress`);
      assert.equal(look.tick, '""', `${look.theme} selected tile has a tick`);
      assert.match(look.runningFont, /PingFang SC/);
    }
    // The pink theme is the one light palette: dark text and a dark border.
    const pink = looks.find((look) => look.theme === "pink");
    assert.deepEqual([pink.text, pink.border], ["rgb(45, 45, 45)", "#2d2d2d"]);
    await page.close();
  });

  it("a button label too long for its button ends in an ellipsis", async () => {
    const { page } = await harness.openWindow("popover", { size: [320, 365] });
    await page.locator("section.px-popover").waitFor();
    await page.evaluate(() => {
      document.getElementById("root").hidden = true;
      document.body.insertAdjacentHTML(
        "beforeend",
        `<section class="px-popover" data-pixel-theme="tomato"><div class="px-controls" style="grid-template-columns:90px 90px">
           <button id="cut" class="px-btn">REVEAL THE WHOLE TRAIL</button>
           <button id="clipped" class="px-btn" style="text-overflow:clip">REVEAL THE WHOLE TRAIL</button>
         </div></section>`,
      );
    });
    // The same button drawn with the ellipsis and with a plain cut must differ; both keep the start of the label.
    const [cut, clipped] = [await page.locator("#cut").screenshot(), await page.locator("#clipped").screenshot()];
    assert.notDeepEqual(cut, clipped, "the label is cut with an ellipsis");
    const starts = await page.evaluate(() =>
      ["#cut", "#clipped"].map((id) => {
        const button = document.querySelector(id);
        const range = document.createRange();
        range.selectNodeContents(button);
        return Math.round(range.getClientRects()[0].left - button.getBoundingClientRect().left);
      }),
    );
    assert.ok(starts.every((left) => left >= 0), `the label starts inside its button: ${starts}`);
    await page.close();
  });

  it("roots without a known theme fall back: popover and settings to native, activity to tomato", async () => {
    const { page } = await harness.openWindow("settings");
    await page.locator("main.px-settings").waitFor();
    const accents = await page.evaluate(() => {
      document.body.insertAdjacentHTML(
        "beforeend",
        '<section class="px-popover" data-pixel-theme="sepia"></section><div class="px-settings"></div><main class="activity-panel" data-pixel-theme="sepia"></main>',
      );
      const read = (selector, name) => getComputedStyle(document.querySelector(`body > ${selector}`)).getPropertyValue(name).trim();
      return [read(".px-popover", "--quillory-accent"), read(".px-settings", "--quillory-accent"), read(".activity-panel", "--activity-accent")];
    });
    assert.deepEqual(accents, ["#34c759", "#34c759", "#f25639"]);
    await page.close();
  });
});
