import { afterEach, describe, expect, it, vi } from 'vitest';
import { createLogQueue, formatLogLine, installConsoleCapture, maskApiKeys } from './log.js';

const fakeWindow = () => {
  const postMessage = vi.fn(() => Promise.resolve(null));
  return { webkit: { messageHandlers: { kemra: { postMessage } } }, postMessage };
};
const sent = (win) => win.postMessage.mock.calls.map(([text]) => JSON.parse(text));

describe('log queue', () => {
  afterEach(() => vi.useRealTimers());

  it('600 lines in one burst go out as one call of the last 500', () => {
    vi.useFakeTimers();
    const win = fakeWindow();
    const logs = createLogQueue({ win, debug: true });
    for (let i = 0; i < 600; i += 1) logs.push('INFO', [`line ${i}`]);
    vi.advanceTimersByTime(249);
    expect(win.postMessage).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    const calls = sent(win);
    expect(calls).toHaveLength(1);
    expect(calls[0].cmd).toBe('jellyfin_append_logs');
    expect(calls[0].args.lines).toHaveLength(500);
    expect(calls[0].args.lines[0]).toMatch(/line 100$/);
    expect(calls[0].args.lines[499]).toMatch(/line 599$/);
  });

  it('with debug off the console still prints and nothing is queued or sent', () => {
    vi.useFakeTimers();
    const win = fakeWindow();
    const printed = vi.fn();
    win.console = { log: printed };
    const logs = createLogQueue({ win, debug: false });
    installConsoleCapture(win, logs);
    win.console.log('hello', 1);
    vi.advanceTimersByTime(1000);
    expect(printed).toHaveBeenCalledWith('hello', 1);
    expect(logs.size).toBe(0);
    expect(win.postMessage).not.toHaveBeenCalled();
  });

  it('a failing bridge loses the batch without throwing', () => {
    vi.useFakeTimers();
    const win = { webkit: { messageHandlers: { kemra: { postMessage: () => { throw new Error('gone'); } } } } };
    const logs = createLogQueue({ win, debug: true });
    logs.push('WARN', ['x']);
    expect(() => vi.advanceTimersByTime(250)).not.toThrow();
    expect(logs.size).toBe(0);
  });
});

describe('log lines', () => {
  it('formats the time, level and arguments', () => {
    const line = formatLogLine('WARN', ['a', null, undefined, { b: 1 }, 7], new Date(2026, 0, 2, 3, 4, 5, 6));
    expect(line).toBe('[2026-01-02 03:04:05.006] [WEB] [WARN] a null undefined {"b":1} 7');
  });

  it.each([
    ['http://s/Videos/1/stream?api_key=secret&x=1', 'http://s/Videos/1/stream?api_key=***&x=1'],
    ['url "http://s/a?API_KEY=abc" end', 'url "http://s/a?API_KEY=***" end'],
    ['{"api_key":"tok","url":"u"}', '{"api_key":"***","url":"u"}'],
    ['no token here', 'no token here'],
  ])('masks %s', (text, expected) => {
    expect(maskApiKeys(text)).toBe(expected);
  });
});
