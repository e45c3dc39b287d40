import { describe, expect, it } from 'vitest';
import { normalizeVaultEntry } from '../normalize';
import {
  dragAnnouncesFile, fileTypeExtension, imageFileName, isPdfUrl, opensLightbox, pdfFileName, resolveVaultPdf, vaultRelativeFilePath,
} from './attachmentRules';

const VAULT = '/home/me/Vault';

describe('saved file names', () => {
  it.each([
    ['a screenshot without a name takes the type\'s extension', '', 'image/png', 'clipboard-image.png'],
    ['no name and an unknown type', '', 'image/x-unknown', 'clipboard-image'],
    ['a known extension is kept, trimmed', '  Photo.JPG ', 'image/jpeg', 'Photo.JPG'],
    ['an extension alone is not a name', '.png', 'image/png', '.png.png'],
    ['a name without extension gets the type\'s', 'scan', 'image/webp', 'scan.webp'],
    ['an unknown extension gets the type\'s appended', 'shot.heic', 'image/png', 'shot.heic.png'],
  ])('image: %s', (_name, name, type, expected) => {
    expect(imageFileName(name, type)).toBe(expected);
  });

  it.each([
    ['report', 'report.pdf'],
    ['Report.PDF', 'Report.PDF'],
    ['   ', 'document.pdf'],
  ])('pdf %j is saved as %s', (name, expected) => {
    expect(pdfFileName(name)).toBe(expected);
  });
});

describe('vaultRelativeFilePath', () => {
  it.each([
    ['an asset URL inside the vault', `asset://localhost/${encodeURIComponent(`${VAULT}/attachments/a b.png`)}`, 'attachments/a b.png'],
    ['the other asset host, vault compared without case', `http://asset.localhost/${encodeURIComponent('/home/me/vault/x.pdf')}`, 'x.pdf'],
    ['a file URL with query and fragment', `file://${VAULT}/docs/a.pdf?x=1#page=2`, 'docs/a.pdf'],
    ['an asset URL outside the vault keeps its path', `asset://localhost/${encodeURIComponent('/tmp/attachments/a.png')}`, '/tmp/attachments/a.png'],
    ['an asset URL of another vault\'s attachments root', `asset://localhost/${encodeURIComponent('/attachments/a.png')}`, 'attachments/a.png'],
    ['undecodable text is kept', 'asset://localhost/%E0%A4%A.png', '/%E0%A4%A.png'],
    ['a web URL names no vault file', 'https://example.com/a.pdf', null],
    ['a relative path', './attachments/a.png', 'attachments/a.png'],
    ['a rooted attachments path, any case', '/Attachments/a.png', 'attachments/a.png'],
    ['an absolute path inside the vault', `${VAULT}/notes/a.pdf`, 'notes/a.pdf'],
    ['an absolute path outside the vault', '/etc/passwd', null],
    ['a percent-encoded relative path', 'attachments/a%20b.png', 'attachments/a b.png'],
    ['whitespace inside', 'attachments/a b.png', null],
    ['empty', '   ', null],
  ])('%s', (_name, url, expected) => {
    expect(vaultRelativeFilePath(url, VAULT)).toBe(expected);
  });

  it('reads Windows paths', () => {
    expect(vaultRelativeFilePath('C:\\Vault\\attachments\\a.png', 'C:\\Vault')).toBe('attachments/a.png');
    expect(vaultRelativeFilePath(`asset://localhost/${encodeURIComponent('\\\\?\\C:\\Vault\\a.pdf')}`, 'C:\\Vault\\')).toBe('a.pdf');
  });
});

describe('PDF links', () => {
  const entries = [
    normalizeVaultEntry({ path: `${VAULT}/attachments/Guide.pdf`, filename: 'Guide.pdf', title: 'Guide' }),
    normalizeVaultEntry({ path: `${VAULT}/notes/guide.pdf.md`, filename: 'guide.pdf.md', title: 'A note' }),
  ];

  it.each([
    ['report.pdf', true], ['REPORT.PDF?x#y', true], ['a.pdf.png', false], ['  x.pdf  ', true],
  ])('isPdfUrl(%j) is %s', (url, expected) => {
    expect(isPdfUrl(url)).toBe(expected);
  });

  it('resolves against the entries, and takes the path as it is without them', () => {
    expect(resolveVaultPdf('attachments/guide.pdf', { entries, vaultPath: VAULT })).toBe('attachments/Guide.pdf');
    expect(resolveVaultPdf('missing.pdf', { entries, vaultPath: VAULT })).toBeNull();
    expect(resolveVaultPdf('attachments/new.pdf', { entries: [], vaultPath: VAULT })).toBe('attachments/new.pdf');
    expect(resolveVaultPdf('attachments/a.png', { entries: [], vaultPath: VAULT })).toBeNull();
    expect(resolveVaultPdf('https://example.com/a.pdf', { entries, vaultPath: VAULT })).toBeNull();
  });

  it('a note named like a PDF is not a PDF target', () => {
    const notes = [normalizeVaultEntry({ path: `${VAULT}/notes/x.pdf.md`, filename: 'x.pdf.md', title: 'x.pdf' })];
    expect(resolveVaultPdf('notes/x.pdf', { entries: notes, vaultPath: VAULT })).toBeNull();
  });
});

describe('file type labels', () => {
  it.each([['book.pdf', 'PDF'], ['clip.MOV', 'MOV'], ['Makefile', null], ['trailing.', null]])('%s is a %s file', (filename, type) => {
    expect(fileTypeExtension({ path: `${VAULT}/${filename}`, filename })).toBe(type);
  });
});

describe('drags and the lightbox size rule', () => {
  it('a drag announces only image and PDF files', () => {
    expect(dragAnnouncesFile([{ kind: 'file', type: 'image/png' }])).toBe(true);
    expect(dragAnnouncesFile([{ kind: 'string', type: 'text/plain' }, { kind: 'file', type: 'application/pdf' }])).toBe(true);
    expect(dragAnnouncesFile([{ kind: 'file', type: 'text/plain' }, { kind: 'string', type: 'image/png' }])).toBe(false);
    expect(dragAnnouncesFile(null)).toBe(false);
  });

  it.each([[10, 10, false], [15, 16, true], [0, 0, true], [800, 600, true]])('a %i by %i image opens the lightbox: %s', (w, h, opens) => {
    expect(opensLightbox(w, h)).toBe(opens);
  });
});
