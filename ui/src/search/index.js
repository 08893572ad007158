// The advanced search dialog: it collects a search and its filters; the app runs it.
export { default as AdvancedSearchDialog } from './AdvancedSearchDialog.jsx';
