import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';

// The accessibility rules (axe-core) over a page of the browser tests: contrast, names and roles
// of WCAG 2.1 A and AA, read once the view is at rest.

const AXE_SOURCE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

export interface Finding {
  view: string;
  rule: string;
  target: string;
  summary: string;
}

/**
 * Waits until the view is at rest: no animation that ends is still running, and the opacity and
 * transform of every element that no endless animation moves have stayed the same over one
 * poll (the spring-driven entrances are not all visible to getAnimations). The rules must see the
 * colours at rest, not halfway through a fade.
 */
async function settled(page: Page): Promise<void> {
  await page.waitForFunction(
    () => {
      const endless = (animation: Animation) => animation.effect?.getTiming().iterations === Infinity;
      if (!document.getAnimations().every((animation) => animation.playState !== 'running' || endless(animation))) return false;
      const look = Array.from(document.querySelectorAll('body *'))
        .filter((element) => !element.getAnimations({ subtree: false }).some(endless))
        .map((element) => {
          const style = getComputedStyle(element);
          return `${style.opacity} ${style.transform}`;
        })
        .join('|');
      const page = window as unknown as { __lastLook?: string };
      const same = page.__lastLook === look;
      page.__lastLook = look;
      return same;
    },
    undefined,
    { polling: 200 },
  );
}

/** The accessibility rules of WCAG 2.1 A and AA that fail on the page as it is now. */
export async function axeFindings(page: Page, view: string): Promise<Finding[]> {
  await settled(page);
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE_SOURCE });
  const violations = await page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run(context: unknown, options: unknown): Promise<{ violations: unknown[] }> } }).axe;
    const result = await axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
      resultTypes: ['violations'],
    });
    return result.violations as Array<{ id: string; nodes: Array<{ target: string[]; failureSummary?: string }> }>;
  });
  return violations.flatMap((violation) =>
    violation.nodes.map((node) => ({
      view,
      rule: violation.id,
      target: node.target.join(' '),
      summary: (node.failureSummary ?? '').split('\n').slice(1, 2).join('').trim(),
    })),
  );
}


/**
 * Where a rule does not fit, by rule and element. The account button's letters are the user's
 * initials drawn as their picture (role img), not a label: the rule that a button's visible label
 * be part of its name ("Profile") does not apply to them.
 */
const NOT_FITTING = [{ rule: 'label-content-name-mismatch', target: 'button[aria-label="Profile"]' }];

/** The findings as one line each, without those of rules that do not fit. */
export function findingLines(findings: Finding[]): string[] {
  return findings
    .filter((finding) => !NOT_FITTING.some((exception) => exception.rule === finding.rule && exception.target === finding.target))
    .map((finding) => `${finding.view} | ${finding.rule} | ${finding.target} | ${finding.summary}`);
}
