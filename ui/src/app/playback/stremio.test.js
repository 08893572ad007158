// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { encodeOnce, loadAddonSubtitles, subtitleFileName } from './stremio.js';

describe('addon subtitles', () => {
  it.each([
    [{ addonName: 'Open Subs__X', label: 'English (CC)', lang: 'en', metaId: 'tt1:1:2', index: 0, ext: 'srt' },
      'subtitles/stremio__Open_Subs_X__English_CC__tt112__en__0.srt'],
    [{ addonName: '', label: '', lang: 'pt-br', metaId: '!!!', index: 3, ext: 'vtt' },
      'subtitles/stremio__Addon__PTBR__unknown__ptbr__3.vtt'],
    [{ addonName: 'a'.repeat(50), label: 'b'.repeat(50), lang: 'c'.repeat(20), metaId: 'd'.repeat(50), index: 1, ext: 'srt' },
      `subtitles/stremio__${'a'.repeat(30)}__${'b'.repeat(40)}__${'d'.repeat(30)}__${'c'.repeat(10)}__1.srt`],
  ])('%j is stored as %s', (parts, name) => {
    expect(subtitleFileName(parts)).toBe(name);
  });

  it('encodes an address once', () => {
    expect(encodeOnce('http://127.0.0.1:9/a b.srt')).toBe('http://127.0.0.1:9/a%20b.srt');
    expect(encodeOnce('http://127.0.0.1:9/a%20b.srt')).toBe('http://127.0.0.1:9/a%20b.srt');
  });

  it('keeps the preferred language, names files by their content and survives failed downloads', async () => {
    const deps = {
      fetchAddonSubtitles: vi.fn(async () => [
        { url: 'http://127.0.0.1:9/1', lang: 'eng', label: 'One', addonName: 'A' },
        { url: 'http://127.0.0.1:9/2', lang: 'ger', label: 'Zwei', addonName: 'A' },
        { url: 'http://127.0.0.1:9/3', lang: 'en', label: 'Three', addonName: 'A' },
        { url: 'http://127.0.0.1:9/4.vtt', lang: 'en', label: 'Four', addonName: 'A' },
      ]),
      canAddSubtitles: () => true,
      makeSubtitleFolder: vi.fn(async () => {}),
      fetchText: vi.fn(async (url) => (url.endsWith('/3') ? { success: false }
        : { success: true, data: { ok: true, text: url.endsWith('/1') ? 'WEBVTT\n' : '1\n00:00' } })),
      writeSubtitle: vi.fn(async (name) => `/data/${name}`),
      addSubtitle: vi.fn(async () => {}),
    };
    const stream = { behaviorHints: { filename: 'f.mkv', videoSize: 10 } };
    const added = await loadAddonSubtitles({ stream, meta: { id: 'tt1' }, episode: { id: 'tt1:1:2' }, language: 'en', deps });
    expect(added).toBe(2);
    expect(deps.fetchAddonSubtitles).toHaveBeenCalledWith('series', 'tt1:1:2', { filename: 'f.mkv', videoSize: 10 });
    expect(deps.writeSubtitle.mock.calls.map(([name]) => name)).toEqual([
      'subtitles/stremio__A__One__tt1__eng__0.vtt', 'subtitles/stremio__A__Four__tt1__en__2.vtt',
    ]);
    expect(await loadAddonSubtitles({ stream, meta: { id: 'tt1' }, language: 'off', deps })).toBe(0);
  });
});
