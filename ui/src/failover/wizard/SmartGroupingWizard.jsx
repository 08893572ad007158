import { useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { addChannelsToFailoverGroup, createFailoverGroups } from '../groups/index.js';
import { channelGrouping } from '../naming/index.js';
import RulesTab from './RulesTab.jsx';
import ResultsTab from './ResultsTab.jsx';
import { CategoriesTab, SourcesTab } from './ScopeTabs.jsx';
import { DEFAULT_RULES, groupingOptions } from './selection.js';
import './smartGrouping.css';

const TABS = [
  ['rules', 'smartGrouping.tabs.rules'],
  ['sources', 'smartGrouping.tabs.sources'],
  ['categories', 'smartGrouping.tabs.categories'],
  ['results', 'smartGrouping.tabs.results'],
];

const defaultServices = {
  readScope: () => channelGrouping.enabledScope(),
  autoGroupChannels: (options) => channelGrouping.autoGroupChannels(options),
  createFailoverGroups,
  addChannelsToFailoverGroup,
};

const isNamed = (source) => String(source?.name ?? '').trim() !== '';

/**
 * The smart grouping wizard: matching rules and scope, a scan of the library
 * for channels that carry the same programme, and the proposed groups to
 * accept. `onSaved` follows every successful save (the group list reloads);
 * `onClose` closes it. `services` replace the grouping and the group writes.
 */
export default function SmartGroupingWizard({ onClose, onSaved, services = {} }) {
  const { t } = useTranslation('settings');
  const api = { ...defaultServices, ...services };
  const apiRef = useRef(api);
  apiRef.current = api;

  const [tab, setTab] = useState('rules');
  const [rules, setRules] = useState(DEFAULT_RULES);
  const [scope, setScope] = useState({ sources: [], categories: [] });
  const [sourceSelection, setSourceSelection] = useState([]);
  const [categorySelection, setCategorySelection] = useState(null);
  const [scanning, setScanning] = useState(false);
  const [scanned, setScanned] = useState(false);
  const [result, setResult] = useState(null);
  const [dismissed, setDismissed] = useState(() => new Set());
  const [accepted, setAccepted] = useState(() => new Set());
  const [additionsDone, setAdditionsDone] = useState(() => new Set());
  const [saving, setSaving] = useState(null);
  const [error, setError] = useState('');
  const alive = useRef(true);
  useEffect(() => () => { alive.current = false; }, []);

  useEscapeKey(() => onClose?.(), { first: true });

  useEffect(() => {
    let current = true;
    Promise.resolve()
      .then(() => apiRef.current.readScope())
      .catch(() => ({ sources: [], categories: [] }))
      .then(({ sources = [], categories = [] } = {}) => {
        if (!current) return;
        const named = sources.filter(isNamed);
        const ids = new Set(named.map((source) => String(source.id)));
        setScope({
          sources: named,
          categories: categories
            .filter((category) => ids.has(String(category.source_id)))
            .map((category) => ({
              ...category,
              category_id: String(category.category_id),
              label: category.alias || category.category_name || String(category.category_id),
            })),
        });
      });
    return () => { current = false; };
  }, []);

  const sourceNames = useMemo(
    () => new Map(scope.sources.map((source) => [String(source.id), source.name])),
    [scope.sources],
  );
  const chosenSources = sourceSelection.length === 0
    ? scope.sources
    : scope.sources.filter((source) => sourceSelection.includes(String(source.id)));
  const chosenIds = new Set(chosenSources.map((source) => String(source.id)));
  const offeredCategories = scope.categories.filter((category) => chosenIds.has(String(category.source_id)));
  const proposals = (result?.proposedGroups ?? []).filter((group) => !dismissed.has(group.key));

  async function runScan() {
    setTab('results');
    setScanning(true);
    setError('');
    try {
      const found = await apiRef.current.autoGroupChannels(groupingOptions(rules, sourceSelection, categorySelection));
      if (!alive.current) return;
      setResult(found);
      setDismissed(new Set());
      setAccepted(new Set());
      setAdditionsDone(new Set());
      setScanned(true);
    } catch {
      // A failed scan leaves the previous findings on screen.
    } finally {
      if (alive.current) setScanning(false);
    }
  }

  // One save at a time; a failure shows its message and changes nothing.
  async function save(kind, write, done) {
    setSaving(kind);
    setError('');
    try {
      await write();
      if (!alive.current) return;
      done();
      onSaved?.();
    } catch (failure) {
      if (alive.current) setError(failure?.message || t('smartGrouping.saveFailed'));
    } finally {
      if (alive.current) setSaving(null);
    }
  }

  const entryOf = (group) => ({ name: group.name, streamIds: group.channels.map((channel) => channel.stream_id) });
  const markAccepted = (groups) => setAccepted((before) => new Set([...before, ...groups.map((group) => group.key)]));

  const acceptAll = () => {
    const open = proposals.filter((group) => !accepted.has(group.key));
    if (open.length === 0) return undefined;
    return save('all', () => apiRef.current.createFailoverGroups(open.map(entryOf)), () => markAccepted(open));
  };
  const acceptOne = (group) =>
    save(group.key, () => apiRef.current.createFailoverGroups([entryOf(group)]), () => markAccepted([group]));
  const addBackups = (entry) =>
    save(
      entry.groupId,
      () => apiRef.current.addChannelsToFailoverGroup(entry.groupId, entry.candidates.map((c) => c.channel.stream_id)),
      () => setAdditionsDone((before) => new Set([...before, entry.groupId])),
    );
  const dismiss = (group) => setDismissed((before) => new Set([...before, group.key]));

  const onResults = tab === 'results';
  return createPortal(
    <div className="sgw-overlay" role="presentation">
      <div className="sgw-modal" role="dialog" aria-modal="true" aria-labelledby="sgw-title">
        <header className="sgw-header">
          <span className="sgw-icon" aria-hidden="true">
            <svg viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
              <circle cx="6" cy="6" r="3" />
              <circle cx="18" cy="6" r="3" />
              <circle cx="12" cy="18" r="3" />
              <path d="M8.5 7.5 11 15.5M15.5 7.5 13 15.5M9 6h6" />
            </svg>
          </span>
          <div className="sgw-title">
            <h3 id="sgw-title">{t('smartGrouping.title')}</h3>
            <small>{t('smartGrouping.subtitle')}</small>
          </div>
          <button type="button" className="dialog-close" aria-label={t('smartGrouping.close')} onClick={() => onClose?.()}>
            ✕
          </button>
        </header>
        <nav className="sgw-tabs" role="tablist">
          {TABS.map(([id, label]) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={tab === id}
              className={tab === id ? 'is-active' : ''}
              onClick={() => setTab(id)}
            >
              {t(label)}
            </button>
          ))}
        </nav>
        <div className="sgw-body" role="tabpanel">
          {tab === 'rules' && <RulesTab rules={rules} onChange={setRules} />}
          {tab === 'sources' && (
            <SourcesTab sources={scope.sources} selected={sourceSelection} onChange={setSourceSelection} />
          )}
          {tab === 'categories' && (
            <CategoriesTab
              sources={chosenSources}
              categories={offeredCategories}
              selection={categorySelection}
              onChange={setCategorySelection}
            />
          )}
          {onResults && (
            <ResultsTab
              scanned={scanned}
              scanning={scanning}
              result={result}
              proposals={proposals}
              accepted={accepted}
              additionsDone={additionsDone}
              saving={saving}
              error={error}
              sourceNames={sourceNames}
              onAcceptAll={acceptAll}
              onAccept={acceptOne}
              onDismiss={dismiss}
              onAddBackups={addBackups}
              onViewGroups={() => onClose?.()}
            />
          )}
        </div>
        <footer className="sgw-footer">
          <span className="sgw-hint">{scanned ? t('smartGrouping.footerAfter') : t('smartGrouping.footerBefore')}</span>
          {onResults && scanned && !scanning ? (
            <>
              <button type="button" className="sgw-button" onClick={() => setTab('rules')}>
                {t('smartGrouping.adjust')}
              </button>
              <button type="button" className="sgw-button is-primary" onClick={() => onClose?.()}>
                {t('smartGrouping.done')}
              </button>
            </>
          ) : (
            <button type="button" className="sgw-button is-primary" disabled={scanning} onClick={runScan}>
              {scanning ? t('smartGrouping.scanning') : t('smartGrouping.run')}
            </button>
          )}
        </footer>
      </div>
    </div>,
    document.body,
  );
}
