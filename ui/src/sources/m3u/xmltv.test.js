// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { extractXmltvChannels, parseXmltv, parseXmltvTime } from './xmltv.js';

const GUIDE = `<?xml version="1.0"?>
<tv>
  <channel id="news.one"><display-name lang="en"> News &amp; One </display-name></channel>
  <channel id="nameless"><icon src="x"/></channel>
  <PROGRAMME START="20240105193000 +0100" stop="20240105203000 +0100" channel="news.one">
    <title lang="en">Evening &quot;News&quot; &#8212; Live</title><sub-title>Part 1</sub-title><desc>Tom &amp; Jerry</desc>
  </PROGRAMME>
  <programme start="20240105203000" stop="20240105213000" channel="news.one"><title>UTC show</title></programme>
  <programme start="20241305203000" stop="20240105213000" channel="news.one"><title>Bad month</title></programme>
  <programme start="20240105203000" stop="20240105213000" channel="news.one"><title> </title></programme>
  <programme start='20240105203000' stop="20240105213000" channel="news.one"><title>Single quotes</title></programme>
</tv>`;

describe('XMLTV pattern readers', () => {
  it('reads programmes with valid times and a title', () => {
    expect(parseXmltv(GUIDE)).toEqual([
      {
        channel_id: 'news.one',
        title: 'Evening "News" — Live',
        subtitle: 'Part 1',
        description: 'Tom & Jerry',
        start: new Date('2024-01-05T18:30:00Z'),
        stop: new Date('2024-01-05T19:30:00Z'),
      },
      {
        channel_id: 'news.one',
        title: 'UTC show',
        subtitle: '',
        description: '',
        start: new Date('2024-01-05T20:30:00Z'),
        stop: new Date('2024-01-05T21:30:00Z'),
      },
    ]);
  });

  it('reads channels that have a display name', () => {
    expect(extractXmltvChannels(GUIDE)).toEqual([{ id: 'news.one', displayName: 'News & One' }]);
  });

  it.each([
    ['20240105193000 -0230', '2024-01-05T22:00:00.000Z'],
    ['20240229000000', '2024-02-29T00:00:00.000Z'],
    ['20230229000000', null],
    ['2024010519300', null],
  ])('reads the time %s', (text, iso) => {
    expect(parseXmltvTime(text)?.toISOString() ?? null).toBe(iso);
  });
});
