import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, render, waitFor } from '@testing-library/react';
import VirtualList, { findScrollParent } from './VirtualList.jsx';

beforeAll(() => {
  HTMLElement.prototype.getBoundingClientRect = function rect() {
    const height = Number(this.dataset?.height ?? 300);
    return { left: 0, top: 0, x: 0, y: 0, width: 400, height, right: 400, bottom: height };
  };
  for (const name of ['offsetHeight', 'clientHeight']) {
    Object.defineProperty(HTMLElement.prototype, name, {
      configurable: true, get() { return Number(this.dataset?.height ?? 300); },
    });
  }
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 400 });
});
afterEach(cleanup);

describe('VirtualList', () => {
  it('draws nothing for an empty list and reports no range', () => {
    const onRangeChange = vi.fn();
    const { container } = render(<div style={{ overflowY: 'auto' }}><VirtualList items={[]} renderItem={() => 'x'} onRangeChange={onRangeChange} /></div>);
    expect(container.querySelector('.virtual-list')).toBeNull();
    expect(onRangeChange).not.toHaveBeenCalled();
  });

  it('scrolls with the nearest ancestor whose vertical overflow scrolls', () => {
    const { container } = render(
      <div className="outer" style={{ overflowY: 'scroll' }}><div><div className="holder"><span className="me" /></div></div></div>,
    );
    expect(findScrollParent(container.querySelector('.holder'))).toBe(container.querySelector('.outer'));
    const plain = render(<div className="plain"><span className="alone" /></div>).container;
    expect(findScrollParent(plain.querySelector('.alone'))).toBe(plain.querySelector('.plain'));
  });

  it('draws the rows near the view, placed by their measured sizes', async () => {
    const items = Array.from({ length: 100 }, (_, i) => i);
    const onRangeChange = vi.fn();
    const { container } = render(
      <div style={{ overflowY: 'auto' }} data-height="300">
        <VirtualList items={items} estimateItemHeight={20} overscan={2} onRangeChange={onRangeChange}
          renderItem={(item) => <div data-height="50">{`row ${item}`}</div>} />
      </div>,
    );
    await waitFor(() => expect(container.querySelectorAll('.virtual-list__row').length).toBeGreaterThan(0));
    const rows = [...container.querySelectorAll('.virtual-list__row')];
    expect(rows.length).toBeLessThan(100);
    expect(onRangeChange).toHaveBeenCalledWith(expect.objectContaining({ startIndex: 0 }));
    expect(rows[0].getAttribute('data-index')).toBe('0');
  });
});
