import { describe, expect, it } from 'vitest';
import { applyUiVersion, designOf } from './design.js';

const links = () => [...document.head.querySelectorAll('link[data-ui-version-css="true"]')].map((link) => link.dataset.sheet);

describe('UI design switch', () => {
  it('links the sheets of each design with the light overrides always last', () => {
    document.head.appendChild(document.createElement('meta'));
    applyUiVersion('v3');
    expect(links()).toEqual(['ModernV2', 'ModernV3', 'light-theme-overrides']);
    expect(document.head.lastElementChild.dataset.sheet).toBe('light-theme-overrides');
    expect([...document.documentElement.classList]).toEqual(['modern-ui', 'modern-ui-v3']);
    expect(document.documentElement.getAttribute('data-ui-version')).toBe('v3');

    applyUiVersion('v1');
    expect(links()).toEqual(['light-theme-overrides']);
    expect(document.documentElement.classList.contains('modern-ui')).toBe(false);
    expect(document.documentElement.classList.contains('modern-ui-v3')).toBe(false);

    applyUiVersion('v2');
    expect(links()).toEqual(['ModernV2', 'light-theme-overrides']);
    applyUiVersion('v3');
    expect(links()).toEqual(['ModernV2', 'ModernV3', 'light-theme-overrides']);
    expect(document.head.querySelectorAll('link[data-sheet="ModernV2"]')).toHaveLength(1);
  });

  it.each([[false, 'v1'], [true, 'v2'], ['v1', 'v1'], [undefined, 'v3'], ['x', 'v2'], ['v2', 'v2'], ['v3', 'v3']])(
    'stored %s means design %s',
    (stored, design) => expect(designOf(stored)).toBe(design),
  );
});
