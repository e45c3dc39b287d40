import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

// Translated and user texts are rendered as text nodes, never as HTML.
const noMarkup = [{
  selector: "JSXAttribute[name.name='dangerouslySetInnerHTML']",
  message: 'Render text as text; HTML from translations or notes must not reach the DOM unescaped.',
}, {
  selector: "AssignmentExpression[left.property.name=/^(innerHTML|outerHTML)$/]",
  message: 'Render text as text; HTML from translations or notes must not reach the DOM unescaped.',
}];

// The window's keyboard has one owner: components register a key scope instead of
// listening on the window or the document themselves.
const keysThroughScopes = {
  selector: "CallExpression[callee.property.name='addEventListener'][callee.object.name=/^(window|document)$/][arguments.0.value=/^key(down|up|press)$/]",
  message: "Register a key scope (shell/commands/keyScopes.ts) instead of a window or document key listener.",
};

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**', 'public/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'warn',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
      'no-restricted-syntax': ['error', ...noMarkup, keysThroughScopes],
    },
  },
  {
    // The one module that puts renderer output (KaTeX, Mermaid's SVG) into the DOM as markup.
    files: ['src/editor/blocks/renderedMarkup.tsx'],
    rules: { 'no-restricted-syntax': ['error', keysThroughScopes] },
  },
  {
    // Key listeners of their own, where they belong: the key scopes' owner; the entry
    // script's select-all inside code blocks; the note windows' editor keys; the delete
    // confirmation's Enter anywhere in the window; the welcome screen's keys; tests and the
    // browser flows' page scripts, which watch the keys a flow presses.
    files: [
      'src/shell/commands/keyScopes.ts',
      'src/shell/documentSetup.ts',
      'src/shell/editorShortcuts.ts',
      'src/vault/DeleteConfirmDialog.tsx',
      'src/onboarding/WelcomeScreen.tsx',
      'src/**/*.test.{ts,tsx}',
      'e2e/**/*.ts',
    ],
    rules: { 'no-restricted-syntax': ['error', ...noMarkup] },
  },
  {
    files: ['e2e/**/*.mjs', 'scripts/**/*.mjs', 'bench/**/*.mjs', '*.js'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
