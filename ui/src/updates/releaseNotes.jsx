// A small renderer for release notes: headings, bullet lists, paragraphs and
// bold spans. The notes come from outside, so everything becomes React text
// nodes; nothing is ever parsed as HTML.

const BOLD = /\*\*(.+?)\*\*|__(.+?)__/g;

function inline(text, keyPrefix) {
  const parts = [];
  let last = 0;
  for (const match of text.matchAll(BOLD)) {
    if (match.index > last) parts.push(text.slice(last, match.index));
    parts.push(<strong key={`${keyPrefix}-${match.index}`}>{match[1] ?? match[2]}</strong>);
    last = match.index + match[0].length;
  }
  if (last < text.length) parts.push(text.slice(last));
  return parts;
}

const HEADINGS = [['### ', 'h3'], ['## ', 'h2'], ['# ', 'h1']];

/** The notes as an array of block elements. */
export function renderReleaseNotes(text) {
  const blocks = [];
  let items = null;
  const closeList = () => {
    if (items) blocks.push(<ul key={`list-${blocks.length}`}>{items}</ul>);
    items = null;
  };
  String(text ?? '').replace(/\r\n/g, '\n').split('\n').forEach((raw, index) => {
    const line = raw.trim();
    const key = `line-${index}`;
    if (line === '') {
      closeList();
      return;
    }
    const heading = HEADINGS.find(([prefix]) => line.startsWith(prefix));
    if (heading) {
      closeList();
      const Tag = heading[1];
      blocks.push(<Tag key={key}>{inline(line.slice(heading[0].length), key)}</Tag>);
      return;
    }
    if (line.startsWith('- ') || line.startsWith('* ')) {
      items ??= [];
      items.push(<li key={key}>{inline(line.slice(2), key)}</li>);
      return;
    }
    closeList();
    blocks.push(<p key={key}>{inline(line, key)}</p>);
  });
  closeList();
  return blocks;
}
