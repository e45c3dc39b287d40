// The certificate of a deliverable: the SHA-256 of the final section's UTF-8 bytes and the
// expert's edits of the agent's draft, both computed from the text on disk.
import { expertEditsOf, noteSection, SECTION_AGENT_DRAFT, SECTION_FINAL, type ExpertEdit } from './noteSection';
import type { AgentDraftTiming } from '../aiStream';

export interface CertificatePayload {
  sha256: string;
  expertName: string;
  expertEdits: ExpertEdit[];
  auditDurationSeconds: number;
  signatureText: string;
  agentModel?: string;
  agentDurationMs?: number;
}

export interface Signature {
  expertName: string;
  signatureText: string;
  auditDurationSeconds: number;
}

export async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

export async function buildCertificate(noteText: string, signature: Signature, timing: AgentDraftTiming | null): Promise<CertificatePayload> {
  const finalBody = noteSection(noteText, SECTION_FINAL);
  const payload: CertificatePayload = {
    sha256: await sha256Hex(finalBody),
    expertName: signature.expertName,
    expertEdits: expertEditsOf(noteSection(noteText, SECTION_AGENT_DRAFT), finalBody),
    auditDurationSeconds: signature.auditDurationSeconds,
    signatureText: signature.signatureText,
  };
  if (timing) {
    payload.agentModel = timing.model;
    payload.agentDurationMs = timing.durationMs;
  }
  return payload;
}
