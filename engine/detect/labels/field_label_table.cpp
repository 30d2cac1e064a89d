/*
 * Answers two questions about the label of a form field: which kind of value it announces, and
 * whether a text is such a label at all. A constant list of pairs is the single source; on first
 * use it fills a map, and the map's keys in turn fill a word set for the yes-or-no question.
 * Because the set is derived from the map, both know the same labels. Each is built once and only
 * read from then on, so a new label needs a new row in the list and nothing else.
 */
#include "engine/detect/labels/field_label_table.h"

#include "engine/detect/lists/word_set.h"

#include <iterator>

namespace
{

// One row of the list, a plain aggregate of a pointer and a kind, which lets the whole list be
// constexpr and need no code at start-up. The labels are written in lower-case ASCII without
// accents, such as "prenom" and "empfanger", and a row in any other form would not match keys
// folded that way. Where a label has two spellings, each has its own row, as "strasse" and
// "strase" or "p.iva" and "p. iva" do.
struct label_pair
{
    // The whole label is the key, with its inner blanks and marks; nothing here compares by first
    // word or by prefix. "contact" announces a person but "contact number" a phone, "recapito" an
    // address but "recapito telefonico" a phone, "ne a" a place but "ne le" a date. Cut at its
    // first blank, "nom commercial" would become "nom" and announce a person in place of an
    // organisation. The colon that may follow a label in a text is part of no row. The pointer is
    // to a string literal, which lives as long as the program, so nothing has to free it.
    const char* label;
    // The kind of the value that the label announces. A label has a single kind, so near-identical
    // words of different languages can part ways: "matricula" announces a plate, "matricule" and
    // "matricola" an ID. Everyday words such as "a", "de", "to", "an" and "von" are rows too, with
    // the person kind, so a hit means something only for a text already known to stand in the
    // place of a label.
    entity_kind kind;
};

// Grouped by kind; within a kind, in the order in which the labels were
// gathered (by language). Eight labels stand twice, with the same kind.
constexpr label_pair label_list[] = {
    // PERSON
    {"nom", KIND_PERSON}, {"prenom", KIND_PERSON}, {"prenoms", KIND_PERSON}, {"nom de naissance", KIND_PERSON},
    {"nom d'usage", KIND_PERSON}, {"nom marital", KIND_PERSON}, {"nom de jeune fille", KIND_PERSON},
    {"nom complet", KIND_PERSON}, {"nom et prenom", KIND_PERSON}, {"nom prenom", KIND_PERSON},
    {"prenom nom", KIND_PERSON}, {"nom, prenom", KIND_PERSON}, {"name", KIND_PERSON}, {"full name", KIND_PERSON},
    {"first name", KIND_PERSON}, {"last name", KIND_PERSON}, {"surname", KIND_PERSON}, {"given name", KIND_PERSON},
    {"family name", KIND_PERSON}, {"given names", KIND_PERSON}, {"first names", KIND_PERSON},
    {"forename", KIND_PERSON}, {"forenames", KIND_PERSON}, {"middle name", KIND_PERSON},
    {"nom de famille", KIND_PERSON}, {"nom usuel", KIND_PERSON}, {"auteur", KIND_PERSON}, {"author", KIND_PERSON},
    {"redacteur", KIND_PERSON}, {"redige par", KIND_PERSON}, {"etabli par", KIND_PERSON}, {"valide par", KIND_PERSON},
    {"approuve par", KIND_PERSON}, {"verifie par", KIND_PERSON}, {"signe par", KIND_PERSON},
    {"prepared by", KIND_PERSON}, {"approved by", KIND_PERSON}, {"reviewed by", KIND_PERSON},
    {"written by", KIND_PERSON}, {"signed by", KIND_PERSON}, {"signataire", KIND_PERSON}, {"titulaire", KIND_PERSON},
    {"representant", KIND_PERSON}, {"representant legal", KIND_PERSON}, {"interlocuteur", KIND_PERSON},
    {"destinataire", KIND_PERSON}, {"expediteur", KIND_PERSON}, {"de", KIND_PERSON}, {"a", KIND_PERSON},
    {"from", KIND_PERSON}, {"to", KIND_PERSON}, {"cc", KIND_PERSON}, {"patient", KIND_PERSON},
    {"patiente", KIND_PERSON}, {"medecin", KIND_PERSON}, {"beneficiaire", KIND_PERSON}, {"assure", KIND_PERSON},
    {"souscripteur", KIND_PERSON}, {"conjoint", KIND_PERSON}, {"proprietaire", KIND_PERSON},
    {"locataire", KIND_PERSON}, {"salarie", KIND_PERSON}, {"employe", KIND_PERSON}, {"candidat", KIND_PERSON},
    {"contact", KIND_PERSON}, {"responsable", KIND_PERSON}, {"owner", KIND_PERSON}, {"nom du patient", KIND_PERSON},
    {"nom de la patiente", KIND_PERSON}, {"nom de l'assure", KIND_PERSON}, {"nom de l'assuree", KIND_PERSON},
    {"nom du titulaire", KIND_PERSON}, {"nom du conjoint", KIND_PERSON}, {"nom de l'epoux", KIND_PERSON},
    {"nom de l'epouse", KIND_PERSON}, {"nom du pere", KIND_PERSON}, {"nom de la mere", KIND_PERSON},
    {"prenom usuel", KIND_PERSON}, {"nom et prenoms", KIND_PERSON}, {"personne a contacter", KIND_PERSON},
    {"personne a prevenir", KIND_PERSON}, {"personne de confiance", KIND_PERSON}, {"medecin traitant", KIND_PERSON},
    {"medecin referent", KIND_PERSON}, {"a l'attention de", KIND_PERSON}, {"suivi par", KIND_PERSON},
    {"dossier suivi par", KIND_PERSON}, {"affaire suivie par", KIND_PERSON}, {"tuteur", KIND_PERSON},
    {"tutrice", KIND_PERSON}, {"epoux", KIND_PERSON}, {"epouse", KIND_PERSON}, {"temoin", KIND_PERSON},
    {"stagiaire", KIND_PERSON}, {"eleve", KIND_PERSON}, {"etudiant", KIND_PERSON}, {"etudiante", KIND_PERSON},
    {"enfant", KIND_PERSON}, {"contact person", KIND_PERSON}, {"contact name", KIND_PERSON},
    {"emergency contact", KIND_PERSON}, {"next of kin", KIND_PERSON}, {"spouse", KIND_PERSON},
    {"spouse's name", KIND_PERSON}, {"father's name", KIND_PERSON}, {"mother's name", KIND_PERSON},
    {"maiden name", KIND_PERSON}, {"account holder", KIND_PERSON}, {"account name", KIND_PERSON},
    {"cardholder", KIND_PERSON}, {"policyholder", KIND_PERSON}, {"policy holder", KIND_PERSON},
    {"employee", KIND_PERSON}, {"employee name", KIND_PERSON}, {"applicant name", KIND_PERSON},
    {"candidate", KIND_PERSON}, {"candidate name", KIND_PERSON}, {"student", KIND_PERSON},
    {"student name", KIND_PERSON}, {"pupil", KIND_PERSON}, {"patient name", KIND_PERSON},
    {"patient's name", KIND_PERSON}, {"gp", KIND_PERSON}, {"referred by", KIND_PERSON}, {"requested by", KIND_PERSON},
    {"submitted by", KIND_PERSON}, {"completed by", KIND_PERSON}, {"attn", KIND_PERSON}, {"witness", KIND_PERSON},
    {"cognome", KIND_PERSON}, {"nome", KIND_PERSON}, {"nome e cognome", KIND_PERSON}, {"cognome e nome", KIND_PERSON},
    {"cognome, nome", KIND_PERSON}, {"nome, cognome", KIND_PERSON}, {"nominativo", KIND_PERSON},
    {"nome completo", KIND_PERSON}, {"cognome da nubile", KIND_PERSON}, {"cognome di nascita", KIND_PERSON},
    {"secondo nome", KIND_PERSON}, {"autore", KIND_PERSON}, {"redatto da", KIND_PERSON}, {"firmato da", KIND_PERSON},
    {"approvato da", KIND_PERSON}, {"verificato da", KIND_PERSON}, {"preparato da", KIND_PERSON},
    {"a cura di", KIND_PERSON}, {"intestatario", KIND_PERSON}, {"intestataria", KIND_PERSON},
    {"rappresentante legale", KIND_PERSON}, {"referente", KIND_PERSON}, {"destinatario", KIND_PERSON},
    {"mittente", KIND_PERSON}, {"paziente", KIND_PERSON}, {"medico curante", KIND_PERSON}, {"medico", KIND_PERSON},
    {"beneficiario", KIND_PERSON}, {"beneficiaria", KIND_PERSON}, {"assicurato", KIND_PERSON},
    {"assicurata", KIND_PERSON}, {"contraente", KIND_PERSON}, {"coniuge", KIND_PERSON}, {"proprietario", KIND_PERSON},
    {"proprietaria", KIND_PERSON}, {"conduttore", KIND_PERSON}, {"locatore", KIND_PERSON}, {"locatario", KIND_PERSON},
    {"dipendente", KIND_PERSON}, {"lavoratore", KIND_PERSON}, {"lavoratrice", KIND_PERSON},
    {"candidato", KIND_PERSON}, {"candidata", KIND_PERSON}, {"contatto", KIND_PERSON}, {"responsabile", KIND_PERSON},
    {"richiedente", KIND_PERSON}, {"dichiarante", KIND_PERSON}, {"alla cortese attenzione di", KIND_PERSON},
    {"all'attenzione di", KIND_PERSON}, {"tutore", KIND_PERSON}, {"studente", KIND_PERSON},
    {"studentessa", KIND_PERSON}, {"alunno", KIND_PERSON}, {"alunna", KIND_PERSON}, {"figlio", KIND_PERSON},
    {"figlia", KIND_PERSON}, {"persona di riferimento", KIND_PERSON}, {"persona da contattare", KIND_PERSON},
    {"nome del paziente", KIND_PERSON}, {"nome del padre", KIND_PERSON}, {"nome della madre", KIND_PERSON},
    {"sottoscritto", KIND_PERSON}, {"sottoscritta", KIND_PERSON}, {"da", KIND_PERSON}, {"apellidos", KIND_PERSON},
    {"apellido", KIND_PERSON}, {"nombre", KIND_PERSON}, {"nombres", KIND_PERSON}, {"nombre y apellidos", KIND_PERSON},
    {"apellidos y nombre", KIND_PERSON}, {"apellidos, nombre", KIND_PERSON}, {"nombre completo", KIND_PERSON},
    {"primer apellido", KIND_PERSON}, {"segundo apellido", KIND_PERSON}, {"apellido de soltera", KIND_PERSON},
    {"autor", KIND_PERSON}, {"redactado por", KIND_PERSON}, {"firmado por", KIND_PERSON},
    {"aprobado por", KIND_PERSON}, {"revisado por", KIND_PERSON}, {"preparado por", KIND_PERSON},
    {"titular", KIND_PERSON}, {"representante legal", KIND_PERSON}, {"interlocutor", KIND_PERSON},
    {"destinatario", KIND_PERSON}, {"remitente", KIND_PERSON}, {"paciente", KIND_PERSON},
    {"medico de cabecera", KIND_PERSON}, {"beneficiaria", KIND_PERSON}, {"asegurado", KIND_PERSON},
    {"asegurada", KIND_PERSON}, {"tomador", KIND_PERSON}, {"conyuge", KIND_PERSON}, {"propietario", KIND_PERSON},
    {"propietaria", KIND_PERSON}, {"arrendatario", KIND_PERSON}, {"arrendataria", KIND_PERSON},
    {"arrendador", KIND_PERSON}, {"empleado", KIND_PERSON}, {"empleada", KIND_PERSON}, {"trabajador", KIND_PERSON},
    {"trabajadora", KIND_PERSON}, {"candidato", KIND_PERSON}, {"candidata", KIND_PERSON}, {"contacto", KIND_PERSON},
    {"responsable", KIND_PERSON}, {"solicitante", KIND_PERSON}, {"declarante", KIND_PERSON},
    {"a la atencion de", KIND_PERSON}, {"a/a", KIND_PERSON}, {"att", KIND_PERSON}, {"tutor", KIND_PERSON},
    {"alumno", KIND_PERSON}, {"alumna", KIND_PERSON}, {"estudiante", KIND_PERSON}, {"hijo", KIND_PERSON},
    {"hija", KIND_PERSON}, {"persona de contacto", KIND_PERSON}, {"nombre del paciente", KIND_PERSON},
    {"nombre del padre", KIND_PERSON}, {"nombre de la madre", KIND_PERSON}, {"para", KIND_PERSON},
    {"vorname", KIND_PERSON}, {"vornamen", KIND_PERSON}, {"nachname", KIND_PERSON}, {"familienname", KIND_PERSON},
    {"geburtsname", KIND_PERSON}, {"vor- und nachname", KIND_PERSON}, {"vor- und zuname", KIND_PERSON},
    {"zuname", KIND_PERSON}, {"rufname", KIND_PERSON}, {"ledigenname", KIND_PERSON}, {"name, vorname", KIND_PERSON},
    {"nachname, vorname", KIND_PERSON}, {"verfasser", KIND_PERSON}, {"verfasserin", KIND_PERSON},
    {"erstellt von", KIND_PERSON}, {"unterzeichnet von", KIND_PERSON}, {"genehmigt von", KIND_PERSON},
    {"gepruft von", KIND_PERSON}, {"bearbeitet von", KIND_PERSON}, {"sachbearbeiter", KIND_PERSON},
    {"sachbearbeiterin", KIND_PERSON}, {"ansprechpartner", KIND_PERSON}, {"ansprechpartnerin", KIND_PERSON},
    {"kontoinhaber", KIND_PERSON}, {"kontoinhaberin", KIND_PERSON}, {"inhaber", KIND_PERSON},
    {"inhaberin", KIND_PERSON}, {"vertreten durch", KIND_PERSON}, {"empfanger", KIND_PERSON},
    {"empfangerin", KIND_PERSON}, {"absender", KIND_PERSON}, {"absenderin", KIND_PERSON}, {"patient", KIND_PERSON},
    {"patientin", KIND_PERSON}, {"hausarzt", KIND_PERSON}, {"hausarztin", KIND_PERSON}, {"arzt", KIND_PERSON},
    {"arztin", KIND_PERSON}, {"versicherter", KIND_PERSON}, {"versicherte", KIND_PERSON},
    {"versicherungsnehmer", KIND_PERSON}, {"ehegatte", KIND_PERSON}, {"ehegattin", KIND_PERSON},
    {"ehepartner", KIND_PERSON}, {"eigentumer", KIND_PERSON}, {"eigentumerin", KIND_PERSON}, {"mieter", KIND_PERSON},
    {"mieterin", KIND_PERSON}, {"vermieter", KIND_PERSON}, {"vermieterin", KIND_PERSON},
    {"arbeitnehmer", KIND_PERSON}, {"arbeitnehmerin", KIND_PERSON}, {"mitarbeiter", KIND_PERSON},
    {"mitarbeiterin", KIND_PERSON}, {"bewerber", KIND_PERSON}, {"bewerberin", KIND_PERSON}, {"kontakt", KIND_PERSON},
    {"verantwortlich", KIND_PERSON}, {"antragsteller", KIND_PERSON}, {"antragstellerin", KIND_PERSON},
    {"zu handen", KIND_PERSON}, {"z. hd.", KIND_PERSON}, {"z.hd.", KIND_PERSON}, {"vormund", KIND_PERSON},
    {"schuler", KIND_PERSON}, {"schulerin", KIND_PERSON}, {"student", KIND_PERSON}, {"studentin", KIND_PERSON},
    {"kind", KIND_PERSON}, {"notfallkontakt", KIND_PERSON}, {"name des patienten", KIND_PERSON},
    {"name des vaters", KIND_PERSON}, {"name der mutter", KIND_PERSON}, {"von", KIND_PERSON}, {"an", KIND_PERSON},
    // ID
    {"passeport", KIND_ID}, {"passport", KIND_ID}, {"numero de passeport", KIND_ID}, {"passport number", KIND_ID},
    {"cni", KIND_ID}, {"carte d'identite", KIND_ID}, {"carte nationale d'identite", KIND_ID}, {"id card", KIND_ID},
    {"permis de conduire", KIND_ID}, {"numero de permis", KIND_ID}, {"driving licence", KIND_ID},
    {"driver's license", KIND_ID}, {"matricule", KIND_ID}, {"numero matricule", KIND_ID}, {"employee id", KIND_ID},
    {"identifiant", KIND_ID}, {"login", KIND_ID}, {"username", KIND_ID}, {"nom d'utilisateur", KIND_ID},
    {"user id", KIND_ID}, {"numero client", KIND_ID}, {"reference client", KIND_ID}, {"customer id", KIND_ID},
    {"customer number", KIND_ID}, {"numero de dossier", KIND_ID}, {"numero adherent", KIND_ID},
    {"numero fiscal", KIND_ID}, {"numero d'allocataire", KIND_ID}, {"numero allocataire", KIND_ID},
    {"numero de contrat", KIND_ID}, {"policy number", KIND_ID}, {"account number", KIND_ID},
    {"numero de compte", KIND_ID}, {"employee number", KIND_ID}, {"membership number", KIND_ID},
    {"member number", KIND_ID}, {"case number", KIND_ID}, {"reference number", KIND_ID}, {"id number", KIND_ID},
    {"licence number", KIND_ID}, {"license number", KIND_ID}, {"tax number", KIND_ID},
    {"national insurance number", KIND_ID}, {"nhs number", KIND_ID}, {"social security number", KIND_ID},
    {"imei", KIND_ID}, {"vin", KIND_ID}, {"numero de serie", KIND_ID}, {"serial number", KIND_ID},
    {"identifiant client", KIND_ID}, {"matricule fiscal", KIND_ID}, {"id", KIND_ID}, {"identifier", KIND_ID},
    {"titre de sejour", KIND_ID}, {"numero de titre de sejour", KIND_ID}, {"carte de sejour", KIND_ID},
    {"residence permit", KIND_ID}, {"mrn", KIND_ID}, {"medical record number", KIND_ID}, {"hospital number", KIND_ID},
    {"patient id", KIND_ID}, {"ipp", KIND_ID}, {"ni number", KIND_ID}, {"nino", KIND_ID},
    {"numero de badge", KIND_ID}, {"badge number", KIND_ID}, {"numero d'employe", KIND_ID},
    {"numero employe", KIND_ID}, {"staff number", KIND_ID}, {"staff id", KIND_ID}, {"student id", KIND_ID},
    {"student number", KIND_ID}, {"numero etudiant", KIND_ID}, {"numero d'etudiant", KIND_ID},
    {"numero ine", KIND_ID}, {"numero de sinistre", KIND_ID}, {"claim number", KIND_ID},
    {"numero de police", KIND_ID}, {"numero d'adherent", KIND_ID}, {"patient number", KIND_ID},
    {"codice fiscale", KIND_ID}, {"cod. fiscale", KIND_ID}, {"c.f.", KIND_ID}, {"cf", KIND_ID},
    {"partita iva", KIND_ID}, {"p.iva", KIND_ID}, {"p. iva", KIND_ID}, {"numero di passaporto", KIND_ID},
    {"passaporto", KIND_ID}, {"carta d'identita", KIND_ID}, {"numero carta d'identita", KIND_ID},
    {"patente", KIND_ID}, {"numero di patente", KIND_ID}, {"matricola", KIND_ID}, {"numero di matricola", KIND_ID},
    {"codice cliente", KIND_ID}, {"numero cliente", KIND_ID}, {"numero pratica", KIND_ID},
    {"numero di pratica", KIND_ID}, {"numero di polizza", KIND_ID}, {"polizza", KIND_ID},
    {"tessera sanitaria", KIND_ID}, {"numero tessera sanitaria", KIND_ID}, {"permesso di soggiorno", KIND_ID},
    {"codice dipendente", KIND_ID}, {"dni", KIND_ID}, {"nie", KIND_ID}, {"nif", KIND_ID}, {"cif", KIND_ID},
    {"numero de identificacion fiscal", KIND_ID}, {"pasaporte", KIND_ID}, {"numero de pasaporte", KIND_ID},
    {"permiso de conducir", KIND_ID}, {"carne de conducir", KIND_ID}, {"numero de cliente", KIND_ID},
    {"numero de expediente", KIND_ID}, {"expediente", KIND_ID}, {"numero de poliza", KIND_ID}, {"poliza", KIND_ID},
    {"numero de afiliacion", KIND_ID}, {"numero de la seguridad social", KIND_ID}, {"nss", KIND_ID},
    {"tarjeta sanitaria", KIND_ID}, {"numero de empleado", KIND_ID}, {"tarjeta de residencia", KIND_ID},
    {"documento de identidad", KIND_ID}, {"steuer-id", KIND_ID}, {"steuer-idnr", KIND_ID},
    {"steueridentifikationsnummer", KIND_ID}, {"steuernummer", KIND_ID}, {"ust-idnr", KIND_ID}, {"ust-id", KIND_ID},
    {"umsatzsteuer-identifikationsnummer", KIND_ID}, {"personalausweis", KIND_ID}, {"ausweisnummer", KIND_ID},
    {"personalausweisnummer", KIND_ID}, {"reisepass", KIND_ID}, {"reisepassnummer", KIND_ID}, {"passnummer", KIND_ID},
    {"fuhrerschein", KIND_ID}, {"fuhrerscheinnummer", KIND_ID}, {"kundennummer", KIND_ID}, {"kunden-nr", KIND_ID},
    {"personalnummer", KIND_ID}, {"versicherungsnummer", KIND_ID}, {"sozialversicherungsnummer", KIND_ID},
    {"rentenversicherungsnummer", KIND_ID}, {"krankenversicherungsnummer", KIND_ID}, {"versichertennummer", KIND_ID},
    {"aktenzeichen", KIND_ID}, {"vertragsnummer", KIND_ID}, {"policennummer", KIND_ID}, {"mitgliedsnummer", KIND_ID},
    {"matrikelnummer", KIND_ID}, {"aufenthaltstitel", KIND_ID}, {"idnr", KIND_ID},
    // ORG
    {"raison sociale", KIND_ORG}, {"denomination", KIND_ORG}, {"denomination sociale", KIND_ORG},
    {"societe", KIND_ORG}, {"entreprise", KIND_ORG}, {"employeur", KIND_ORG}, {"employeur actuel", KIND_ORG},
    {"nom de l'employeur", KIND_ORG}, {"nom de l'entreprise", KIND_ORG}, {"nom de la societe", KIND_ORG},
    {"etablissement", KIND_ORG}, {"organisme", KIND_ORG}, {"company", KIND_ORG}, {"company name", KIND_ORG},
    {"employer", KIND_ORG}, {"current employer", KIND_ORG}, {"organisation", KIND_ORG}, {"organization", KIND_ORG},
    {"nom de l'organisme", KIND_ORG}, {"nom de l'etablissement", KIND_ORG}, {"etablissement scolaire", KIND_ORG},
    {"employer name", KIND_ORG}, {"organisation name", KIND_ORG}, {"organization name", KIND_ORG},
    {"business name", KIND_ORG}, {"trading name", KIND_ORG}, {"nom commercial", KIND_ORG}, {"enseigne", KIND_ORG},
    {"assureur", KIND_ORG}, {"insurer", KIND_ORG}, {"mutuelle", KIND_ORG}, {"banque", KIND_ORG}, {"bank", KIND_ORG},
    {"bank name", KIND_ORG}, {"ecole", KIND_ORG}, {"school", KIND_ORG}, {"universite", KIND_ORG},
    {"university", KIND_ORG}, {"employeur precedent", KIND_ORG}, {"previous employer", KIND_ORG},
    {"former employer", KIND_ORG}, {"ragione sociale", KIND_ORG}, {"denominazione", KIND_ORG},
    {"denominazione sociale", KIND_ORG}, {"societa", KIND_ORG}, {"azienda", KIND_ORG}, {"impresa", KIND_ORG},
    {"datore di lavoro", KIND_ORG}, {"ente", KIND_ORG}, {"scuola", KIND_ORG}, {"universita", KIND_ORG},
    {"banca", KIND_ORG}, {"assicurazione", KIND_ORG}, {"compagnia assicurativa", KIND_ORG},
    {"razon social", KIND_ORG}, {"denominacion social", KIND_ORG}, {"empresa", KIND_ORG}, {"sociedad", KIND_ORG},
    {"entidad", KIND_ORG}, {"empleador", KIND_ORG}, {"empleadora", KIND_ORG}, {"organismo", KIND_ORG},
    {"colegio", KIND_ORG}, {"universidad", KIND_ORG}, {"banco", KIND_ORG}, {"aseguradora", KIND_ORG},
    {"compania", KIND_ORG}, {"firmenname", KIND_ORG}, {"unternehmen", KIND_ORG}, {"arbeitgeber", KIND_ORG},
    {"arbeitgeberin", KIND_ORG}, {"gesellschaft", KIND_ORG}, {"einrichtung", KIND_ORG}, {"schule", KIND_ORG},
    {"hochschule", KIND_ORG}, {"universitat", KIND_ORG}, {"kreditinstitut", KIND_ORG}, {"versicherung", KIND_ORG},
    {"krankenkasse", KIND_ORG},
    // LOCATION
    {"ville", KIND_LOCATION}, {"commune", KIND_LOCATION}, {"city", KIND_LOCATION},
    {"lieu de naissance", KIND_LOCATION}, {"place of birth", KIND_LOCATION}, {"birthplace", KIND_LOCATION},
    {"ne a", KIND_LOCATION}, {"nee a", KIND_LOCATION}, {"domicilie a", KIND_LOCATION},
    {"domiciliee a", KIND_LOCATION}, {"demeurant a", KIND_LOCATION}, {"residant a", KIND_LOCATION},
    {"residant", KIND_LOCATION}, {"habitant a", KIND_LOCATION}, {"code postal", KIND_LOCATION},
    {"postal code", KIND_LOCATION}, {"zip code", KIND_LOCATION}, {"postcode", KIND_LOCATION},
    {"lieu de residence", KIND_LOCATION}, {"ville de residence", KIND_LOCATION},
    {"ville de naissance", KIND_LOCATION}, {"commune de naissance", KIND_LOCATION},
    {"commune de residence", KIND_LOCATION}, {"place of residence", KIND_LOCATION}, {"town of birth", KIND_LOCATION},
    {"city of birth", KIND_LOCATION}, {"town", KIND_LOCATION}, {"citta", KIND_LOCATION}, {"comune", KIND_LOCATION},
    {"comune di nascita", KIND_LOCATION}, {"luogo di nascita", KIND_LOCATION}, {"comune di residenza", KIND_LOCATION},
    {"localita", KIND_LOCATION}, {"nato a", KIND_LOCATION}, {"nata a", KIND_LOCATION}, {"residente a", KIND_LOCATION},
    {"residente in", KIND_LOCATION}, {"cap", KIND_LOCATION}, {"codice postale", KIND_LOCATION},
    {"ciudad", KIND_LOCATION}, {"localidad", KIND_LOCATION}, {"municipio", KIND_LOCATION},
    {"poblacion", KIND_LOCATION}, {"lugar de nacimiento", KIND_LOCATION}, {"ciudad de nacimiento", KIND_LOCATION},
    {"municipio de nacimiento", KIND_LOCATION}, {"codigo postal", KIND_LOCATION}, {"cp", KIND_LOCATION},
    {"c.p.", KIND_LOCATION}, {"nacido en", KIND_LOCATION}, {"nacida en", KIND_LOCATION},
    {"residente en", KIND_LOCATION}, {"ort", KIND_LOCATION}, {"wohnort", KIND_LOCATION}, {"stadt", KIND_LOCATION},
    {"gemeinde", KIND_LOCATION}, {"geburtsort", KIND_LOCATION}, {"plz", KIND_LOCATION},
    {"postleitzahl", KIND_LOCATION}, {"geboren in", KIND_LOCATION}, {"wohnhaft in", KIND_LOCATION},
    {"plz/ort", KIND_LOCATION}, {"plz ort", KIND_LOCATION},
    // ADDRESS
    {"adresse", KIND_ADDRESS}, {"adresse postale", KIND_ADDRESS}, {"domicile", KIND_ADDRESS},
    {"adresse du domicile", KIND_ADDRESS}, {"address", KIND_ADDRESS}, {"home address", KIND_ADDRESS},
    {"postal address", KIND_ADDRESS}, {"adresse de facturation", KIND_ADDRESS},
    {"adresse de livraison", KIND_ADDRESS}, {"adresse de correspondance", KIND_ADDRESS},
    {"adresse personnelle", KIND_ADDRESS}, {"adresse actuelle", KIND_ADDRESS}, {"nouvelle adresse", KIND_ADDRESS},
    {"ancienne adresse", KIND_ADDRESS}, {"billing address", KIND_ADDRESS}, {"shipping address", KIND_ADDRESS},
    {"mailing address", KIND_ADDRESS}, {"delivery address", KIND_ADDRESS}, {"residential address", KIND_ADDRESS},
    {"correspondence address", KIND_ADDRESS}, {"current address", KIND_ADDRESS}, {"previous address", KIND_ADDRESS},
    {"permanent address", KIND_ADDRESS}, {"street address", KIND_ADDRESS}, {"indirizzo", KIND_ADDRESS},
    {"indirizzo di residenza", KIND_ADDRESS}, {"residenza", KIND_ADDRESS}, {"domicilio", KIND_ADDRESS},
    {"indirizzo postale", KIND_ADDRESS}, {"indirizzo di fatturazione", KIND_ADDRESS},
    {"indirizzo di consegna", KIND_ADDRESS}, {"indirizzo di spedizione", KIND_ADDRESS}, {"recapito", KIND_ADDRESS},
    {"direccion", KIND_ADDRESS}, {"direccion postal", KIND_ADDRESS}, {"domicilio social", KIND_ADDRESS},
    {"domicilio fiscal", KIND_ADDRESS}, {"direccion de envio", KIND_ADDRESS},
    {"direccion de facturacion", KIND_ADDRESS}, {"direccion de entrega", KIND_ADDRESS}, {"residencia", KIND_ADDRESS},
    {"calle", KIND_ADDRESS}, {"anschrift", KIND_ADDRESS}, {"adresse", KIND_ADDRESS}, {"wohnanschrift", KIND_ADDRESS},
    {"strasse", KIND_ADDRESS}, {"strase", KIND_ADDRESS}, {"strasse und hausnummer", KIND_ADDRESS},
    {"strase und hausnummer", KIND_ADDRESS}, {"postanschrift", KIND_ADDRESS}, {"lieferadresse", KIND_ADDRESS},
    {"rechnungsadresse", KIND_ADDRESS}, {"lieferanschrift", KIND_ADDRESS}, {"rechnungsanschrift", KIND_ADDRESS},
    {"wohnadresse", KIND_ADDRESS},
    // PHONE
    {"telephone", KIND_PHONE}, {"tel", KIND_PHONE}, {"mobile", KIND_PHONE}, {"portable", KIND_PHONE},
    {"fax", KIND_PHONE}, {"phone", KIND_PHONE}, {"cell", KIND_PHONE}, {"numero de telephone", KIND_PHONE},
    {"phone number", KIND_PHONE}, {"telephone portable", KIND_PHONE}, {"telephone mobile", KIND_PHONE},
    {"telephone fixe", KIND_PHONE}, {"telephone professionnel", KIND_PHONE}, {"telephone personnel", KIND_PHONE},
    {"telephone domicile", KIND_PHONE}, {"tel portable", KIND_PHONE}, {"tel fixe", KIND_PHONE},
    {"tel mobile", KIND_PHONE}, {"tel domicile", KIND_PHONE}, {"home phone", KIND_PHONE}, {"work phone", KIND_PHONE},
    {"mobile phone", KIND_PHONE}, {"mobile number", KIND_PHONE}, {"telephone number", KIND_PHONE},
    {"contact number", KIND_PHONE}, {"cell phone", KIND_PHONE}, {"cell number", KIND_PHONE},
    {"daytime phone", KIND_PHONE}, {"landline", KIND_PHONE}, {"telefono", KIND_PHONE}, {"cellulare", KIND_PHONE},
    {"numero di telefono", KIND_PHONE}, {"recapito telefonico", KIND_PHONE}, {"telefono fisso", KIND_PHONE},
    {"telefono cellulare", KIND_PHONE}, {"tel. cellulare", KIND_PHONE}, {"movil", KIND_PHONE}, {"tfno", KIND_PHONE},
    {"telf", KIND_PHONE}, {"tlf", KIND_PHONE}, {"numero de telefono", KIND_PHONE}, {"telefono movil", KIND_PHONE},
    {"telefono fijo", KIND_PHONE}, {"telefon", KIND_PHONE}, {"handy", KIND_PHONE}, {"mobil", KIND_PHONE},
    {"mobiltelefon", KIND_PHONE}, {"telefonnummer", KIND_PHONE}, {"rufnummer", KIND_PHONE}, {"festnetz", KIND_PHONE},
    {"tel. privat", KIND_PHONE}, {"telefon privat", KIND_PHONE}, {"telefon geschaftlich", KIND_PHONE},
    // EMAIL
    {"email", KIND_EMAIL}, {"e-mail", KIND_EMAIL}, {"mail", KIND_EMAIL}, {"courriel", KIND_EMAIL},
    {"adresse mail", KIND_EMAIL}, {"adresse email", KIND_EMAIL}, {"adresse e-mail", KIND_EMAIL},
    {"adresse electronique", KIND_EMAIL}, {"adresse de messagerie", KIND_EMAIL}, {"adresse courriel", KIND_EMAIL},
    {"email address", KIND_EMAIL}, {"e-mail address", KIND_EMAIL}, {"work email", KIND_EMAIL},
    {"personal email", KIND_EMAIL}, {"courriel professionnel", KIND_EMAIL}, {"courriel personnel", KIND_EMAIL},
    {"email professionnel", KIND_EMAIL}, {"email personnel", KIND_EMAIL}, {"posta elettronica", KIND_EMAIL},
    {"indirizzo email", KIND_EMAIL}, {"indirizzo e-mail", KIND_EMAIL}, {"pec", KIND_EMAIL},
    {"indirizzo pec", KIND_EMAIL}, {"correo", KIND_EMAIL}, {"correo electronico", KIND_EMAIL},
    {"direccion de correo", KIND_EMAIL}, {"direccion de correo electronico", KIND_EMAIL},
    {"e-mail-adresse", KIND_EMAIL}, {"email-adresse", KIND_EMAIL}, {"e-mail adresse", KIND_EMAIL},
    // DATE
    {"date de naissance", KIND_DATE}, {"ne le", KIND_DATE}, {"nee le", KIND_DATE}, {"date of birth", KIND_DATE},
    {"dob", KIND_DATE}, {"birth date", KIND_DATE}, {"data di nascita", KIND_DATE}, {"data nascita", KIND_DATE},
    {"nato il", KIND_DATE}, {"nata il", KIND_DATE}, {"fecha de nacimiento", KIND_DATE},
    {"fecha nacimiento", KIND_DATE}, {"f. nacimiento", KIND_DATE}, {"nacido el", KIND_DATE}, {"nacida el", KIND_DATE},
    {"geburtsdatum", KIND_DATE}, {"geboren am", KIND_DATE}, {"geb. am", KIND_DATE}, {"geburtstag", KIND_DATE},
    // NATIONALITY
    {"nationalite", KIND_NATIONALITY}, {"nationalites", KIND_NATIONALITY}, {"nationality", KIND_NATIONALITY},
    {"nationalities", KIND_NATIONALITY}, {"citoyennete", KIND_NATIONALITY}, {"citizenship", KIND_NATIONALITY},
    {"pays de nationalite", KIND_NATIONALITY}, {"country of citizenship", KIND_NATIONALITY},
    {"nationalite d'origine", KIND_NATIONALITY}, {"nazionalita", KIND_NATIONALITY},
    {"cittadinanza", KIND_NATIONALITY}, {"nacionalidad", KIND_NATIONALITY}, {"staatsangehorigkeit", KIND_NATIONALITY},
    {"nationalitat", KIND_NATIONALITY}, {"staatsburgerschaft", KIND_NATIONALITY},
    // GENDER
    {"sexe", KIND_GENDER}, {"genre", KIND_GENDER}, {"sex", KIND_GENDER}, {"gender", KIND_GENDER},
    {"vous etes", KIND_GENDER}, {"sesso", KIND_GENDER}, {"genere", KIND_GENDER}, {"sexo", KIND_GENDER},
    {"genero", KIND_GENDER}, {"geschlecht", KIND_GENDER},
    // PLATE
    {"immatriculation", KIND_PLATE}, {"plaque", KIND_PLATE}, {"targa", KIND_PLATE}, {"numero di targa", KIND_PLATE},
    {"matricula", KIND_PLATE}, {"kennzeichen", KIND_PLATE}, {"amtliches kennzeichen", KIND_PLATE},
    {"kfz-kennzeichen", KIND_PLATE},
    // TITLE
    {"civilite", KIND_TITLE}, {"titre de civilite", KIND_TITLE}, {"titre", KIND_TITLE}, {"title", KIND_TITLE},
    {"salutation", KIND_TITLE}, {"appellativo", KIND_TITLE}, {"tratamiento", KIND_TITLE}, {"anrede", KIND_TITLE},
    // GEO
    {"coordonnees gps", KIND_GEO}, {"gps", KIND_GEO}, {"coordinate gps", KIND_GEO}, {"coordenadas gps", KIND_GEO},
    {"gps-koordinaten", KIND_GEO}, {"koordinaten", KIND_GEO},
    // IBAN
    {"iban", KIND_IBAN}, {"rib", KIND_IBAN}, {"coordinate bancarie", KIND_IBAN}, {"cuenta bancaria", KIND_IBAN},
    {"bankverbindung", KIND_IBAN},
    // NIR
    {"numero de securite sociale", KIND_NIR}, {"securite sociale", KIND_NIR}, {"nir", KIND_NIR},
    {"numero ss", KIND_NIR}, {"ssn", KIND_NIR},
    // IPV4
    {"adresse ip", KIND_IPV4}, {"ip address", KIND_IPV4}, {"indirizzo ip", KIND_IPV4}, {"direccion ip", KIND_IPV4},
    {"ip-adresse", KIND_IPV4},
    // SIRET
    {"siren", KIND_SIRET}, {"siret", KIND_SIRET}, {"rcs", KIND_SIRET},
};

}  // namespace

// Hands out the one map from label to kind, by const reference, so callers can look up and iterate
// but not add. That matters beyond this function: is_field_label copies its view of the labels
// from this map a single time and would not notice an entry added later. The first call pays for
// building the map and can fail for lack of memory; later calls only check that it is there.
const field_label_map& field_labels()
{
    // Initialised when control first passes here and not at program start, so the static
    // initialiser of another source file can call this function without depending on the order in
    // which files are initialised. The language lets one thread run the lambda while others that
    // arrive meanwhile wait for it. Should the lambda throw, the table counts as not initialised
    // and the next call tries again.
    static const field_label_map table = [] {
        // The map can be changed only while it is this local; once it has become the table it is
        // const. Anything that must hold for its entries has to be settled inside this lambda.
        field_label_map built;
        // Rows go in from top to bottom, and emplace leaves an existing entry as it is, so the
        // order of the list decides between repeated labels. "patient" stands among the French
        // rows and again among the German ones; the second emplace adds nothing. As the repeated
        // rows agree on their kind, the order does not show in the result. A label added again
        // further down under another kind would be dropped without any sign, so a change of kind
        // has to be made in the label's first row and not by appending one.
        for (const label_pair& pair : label_list)
            built.emplace(pair.label, pair.kind);  // the first pair of a label stands
        return built;
    }();
    // The table outlives the call: the reference stays valid until statics are destroyed at the
    // end of the program. As no entry is added or removed after the build, a caller may also keep
    // references to single entries.
    return table;
}

// Counts the rows as written, repeats included, from the type of the array and without building
// the map. It is therefore not the number of distinct labels: "destinatario" counts twice here and
// once in field_labels(). With eight labels standing twice, this number is eight above the size of
// the map, and a larger gap after an edit shows that a new row repeats a label already listed.
std::size_t field_label_list_size() noexcept { return std::size(label_list); }

// Tells whether key as a whole is one of the labels, whatever its kind; a caller that needs the
// kind looks it up in field_labels(). The key is handed on as it comes, with no folding, trimming
// or removal of a colon here, so the caller has to bring it into the form of the list first:
// "prenom" is a row, "Prénom :" is not. The first call builds the set, and the map as well if
// nothing has asked for it before.
bool is_field_label(std::string_view key)
{
    // The keys again as a word set: most texts are answered by its length
    // and first-byte test, without a lookup.
    static const dlib::word_set keys = [] {
        // The loop below calls field_labels() while keys is still being initialised, so the map is
        // complete before the set is, whichever of the two functions the program calls first.
        // Statics are destroyed in the reverse of the order in which they were completed, so the
        // set goes first and the map's entries outlive it. The two initialisers cannot wait for
        // each other, because field_labels() never calls is_field_label. That one-way dependence
        // has to be kept.
        dlib::word_set made;
        // Goes over the map and not over label_list, so a repeated label is inserted once and a
        // key found in the set also has a kind in the map. The order in which the map yields its
        // entries has no effect, since the set is asked for membership only.
        for (const auto& entry : field_labels())
            made.insert(entry.first);
        return made;
    }();
    // The answer is for the complete label, and the beginning of a label need not be one itself:
    // "nom" is a row, "nom de" is not, and "nom de famille" is again. A caller that tries longer
    // and longer runs of words must therefore not stop at the first false. A false is an ordinary
    // answer and no error.
    return keys.contains(key);
}
