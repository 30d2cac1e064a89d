// The literals of the shared vocabularies, one accessor per set. Every
// entry is written folded already: small ASCII letters, digits, and inside a
// word only "-", "'", "&", ".", "," or single blanks.
#include "engine/detect/lists/word_list_catalogue.h"

#include "engine/detect/lists/generated_word_lists.h"

namespace dlib
{
    // General vocabulary.
    const word_set& common_acronyms()
    {
        // The literal is cut at blanks, so each of its lines but the last ends with one; without
        // it the last word of a line would join the first of the next, as in "rssi" and "dpo"
        // giving "rssidpo". The static is built on the first call, once even when threads race,
        // and later calls return the same set.
        static const word_set set = make_word_set(
            "rgpd cnil gdpr pdf url api rh it ue eu usa onu oms tva ttc ht cdi cdd ceo cto cfo coo dsi rssi "
            "dpo pme tpe eti sncf edf ratp cpam caf urssaf insee anssi iso iec nist ia ai sla kpi roi crm "
            "erp sap aws gcp cdr pki vpn ssl tls http https ok nb ps pj ref fyi asap siem soc sso mfa ldap "
            "edr xdr ndr dmz wifi vlan dns dhcp tcp udp ssh ftp sftp smtp imap sql json xml html css csv iot "
            "ics scada hmi saas paas iaas cmdb itsm itil cve cvss owasp waf ids ips dlp iam mdm byod rpa etl "
            "ocr llm gpu cpu ssd hdd usb hdmi bios uefi tpm hsm mwst rrhh hr ssi smsi pssie cert csirt cti "
            "igc pca pra mco mcs iga mdr soar sirp dfir fir ioc iocs ttp ttps purl pkg cpe qid sbom cgi voc "
            "vmdr sast dast iast rasp fqdn kev epss cwe misp osint tlpt raci retex mooc uo moe amoa pv poc "
            "pov cctp ccap ccp cgv bpu dpgf dqe etp hno jno pacs pdis pris passi siiv oiv lpm aipd dpia dicp "
            "dict dmia pdma rto rpo mtd nids hids ngfw utm casb cnapp cspm cwpp sase ztna sdwan wan mpls ot "
            "dcs gpo rdp smb ntlm adfs laps rodc wsus sccm vdi rds kms byok hyok byoe csr crl ocsp ip nas "
            "ccsp cissp cism cisa ciso cio gpen gcih gcfa gnfa gxpn oscp osce ceh issap pmp prince2 scorm "
            "lms caas faas esn ssii rti sgsi isms kritis rfi rfp rfq itt nda mssp sdlc qa qos ui ux devops "
            "devsecops pc ac ah rm hpc bdd grades osstm cra rncp rfc csf nc att ck rse cca");
        // The reference stays valid until the statics are destroyed at program exit, so callers
        // may keep it. The other accessors here follow the same pattern.
        return set;
    }

    // Articles, pronouns, prepositions and conjunctions of French, English, Italian, Spanish and
    // German in one set. It does not tell the languages apart: "die" is a German article here, and
    // an English text that writes the verb hits the same entry.
    const word_set& function_words()
    {
        // Elided forms stand without their apostrophe (jusqu, lorsqu, dall, l, d, qu), so they
        // match the part before it. "aujourd" is an entry while "aujourd'hui" is not: a caller
        // that keeps the whole word in one piece gets no hit. Words shared by two languages, such
        // as "ma" and "ni", are written twice, which leaves the answer of contains the same.
        static const word_set set = make_word_set(
            "jusqu lorsqu puisqu quoiqu quelqu presqu aujourd dall sull quell le la les l un une des du de d "
            "au aux a et ou mais donc or ni car ce c cet cette ces mon ma mes ton ta tes son sa ses notre "
            "nos votre vos leur leurs je j tu il elle on nous vous ils elles me m te t se s moi toi lui eux "
            "y en qui que qu quoi dont ou ceci cela ca the an and nor but if of in on at to for from by with "
            "as is are was were be been this that these those it its he she they we you i my your his her "
            "their our him us them who whom what which when where why how not no yes so than then there here "
            "il lo gli i uno una di da con su per tra fra del dello della dei degli delle dal dallo dalla "
            "dai dagli dalle nel nello nella nei negli nelle sul sullo sulla sui sugli sulle col e o ma che "
            "chi cui non questo questa questi queste quello quella quelli quelle mio mia miei mie tuo tua "
            "suo sua suoi sue nostro nostra vostro vostra loro io lei noi voi essi esse ci vi ne si come el "
            "los las unos unas al por para sin sobre entre hacia hasta desde ni pero sino quien cuyo cuya "
            "este esta estos estas ese esa esos esas aquel aquella mis tus sus nuestro nuestra vuestro "
            "vuestra yo usted ustedes nosotros vosotros ellos ellas les como der die das den dem des ein "
            "eine einen einem einer eines und oder aber sondern denn dass ob wenn als wie mit von zu zum zur "
            "bei beim im ins am ans auf aus fur gegen ohne um durch uber unter vor hinter neben zwischen "
            "nach seit bis ich du er sie es wir ihr mein meine dein deine sein seine unser unsere euer eure "
            "ihre ihren ihrem ihrer ihres nicht kein keine sich auch noch nur schon");
        return set;
    }

    // Words that open or close a letter. The set overlaps the title and cue sets (madame and sir
    // are salutation titles, dear and cher are role cues), so a hit does not rule out that a name
    // comes next.
    const word_set& greeting_words()
    {
        // Formulas are listed word by word, as a blank ends an entry. "Mit freundlichen Grussen"
        // is therefore covered by two sets: "freundlichen" and "grussen" are here, "mit" is in
        // function_words. Some words stand in two spellings, "gruss" beside "grus" and "grusse"
        // beside "gruse", as the lookup is exact and does not bridge a doubled letter.
        static const word_set set = make_word_set(
            "bonjour bonsoir salut coucou allo merci cordialement amicalement bien bises bisous salutations "
            "bienvenue bravo felicitations pardon desole desolee cher chere chers cheres madame monsieur "
            "mademoiselle mesdames messieurs hello hi hey greetings dear thanks thank cheers regards best "
            "sincerely welcome congratulations sorry sir madam egregio egregia egregi egr gentile gentili "
            "gentilissimo gentilissima gentmo gentma spett spettle spettabile caro cara cari ciao buongiorno "
            "buonasera salve grazie saluti cordiali cordialmente distinti ossequi benvenuto estimado "
            "estimada estimados estimadas querido querida queridos apreciado apreciada distinguido "
            "distinguida hola buenos buenas gracias saludos atentamente cordiales bienvenido bienvenida "
            "geehrte geehrter geehrtes liebe lieber liebes hallo moin servus gruss grus grusse gruse grussen "
            "danke freundlichen herzliche herzlichen mfg willkommen buon buona buonanotte muchas guten good "
            "bjr bsr slt");
        return set;
    }

    // Product, tool and malware names. Many are plain words too (word, excel, edge, teams, falcon,
    // flask), and folding has removed the capital that would set the product apart, so a hit alone
    // does not prove that software is meant.
    const word_set& software_names()
    {
        // Names with inner punctuation are single entries: "node.js", "hyper-v", "gitlab-ce".
        // Where the parts are wanted as well they are listed separately, as "php-fpm" beside "php"
        // and "fpm". "hyper" alone is not found.
        static const word_set set = make_word_set(
            "windows linux ubuntu debian centos redhat rhel fedora macos ios android chromeos unix freebsd "
            "esxi vsphere vcenter hyper-v netscaler xenapp xendesktop proxmox openstack kubernetes openshift "
            "ansible terraform jenkins jira confluence sharepoint onedrive outlook office365 m365 azure "
            "entra intune bitlocker defender sentinel purview powershell sysmon kape velociraptor encase "
            "axiom volatility yara opencti thehive kibana logstash graylog qradar arcsight wazuh suricata "
            "zeek snort osquery bloodhound pingcastle mimikatz metasploit nmap nessus openvas qualysguard "
            "nuclei sqlmap burp wireshark tcpdump hashcat testssl nikto acunetix sentinelone carbonblack "
            "fortigate fortianalyzer fortimanager prisma cortex pingfederate pingid keepass bitwarden "
            "lastpass anydesk webex tchap citadel wannacry notpetya emotet trickbot ryuk lockbit qakbot "
            "log4j log4shell heartbleed eternalblue printnightmare zerologon proxylogon proxyshell "
            "jtagulator kerberos ldaps ipsec wireguard openvpn osstmm ptes mitre teamviewer teamviewerqs "
            "rsat dxdiag eventvwr regedit prefetch amcache shimcache servicenow edge chrome firefox safari "
            "excel word powerpoint visio teams copilot greenbone zap blueprism trustway zoom system32 "
            "php-fpm fpm php php-cgi litespeed openlitespeed frankenphp apache httpd nginx tomcat jboss "
            "wildfly weblogic websphere iis caddy haproxy varnish squid traefik envoy postgresql postgres "
            "mysql mariadb mongodb redis memcached elasticsearch opensearch couchdb sqlite oracledb mssql "
            "kafka rabbitmq activemq zookeeper keycloak openldap openssh openssl libressl gnutls bind9 "
            "unbound postfix dovecot exim sendmail samba nfs vsftpd proftpd rsync cron systemd docker podman "
            "containerd helm rancher gitea gitlab-ce bitbucket artifactory nexus sonarqube sonarcloud "
            "sonarlint checkmarx fortify veracode snyk trivy grype syft dependabot renovate cyclonedx spdx "
            "owasp-zap zaproxy qualys vmdr tenable rapid7 nexpose insightvm splunk grafana prometheus zabbix "
            "nagios centreon icinga elastic logrhythm crowdstrike falcon mde xdr edr glpi ocsinventory "
            "symfony laravel drupal wordpress joomla magento prestashop typo3 composer npm yarn pip maven "
            "gradle nuget monolog guzzle twig doctrine struts django flask rails nodejs node.js react "
            "angular vue jquery bootstrap python java javascript typescript golang rustc dotnet openjdk "
            "openapi swagger graphql grpc fastcgi");
        return set;
    }

    // Extensions are listed without their dot: for "rapport.pdf" the key is "pdf", and ".pdf" is
    // not found. A double extension takes two lookups, since "tar" and "gz" are entries and
    // "tar.gz" is not.
    const word_set& file_extensions()
    {
        // Several entries mean something else outside a file name: "so" is in function_words,
        // "bin" in name_particles and "h" in gender_words. The set fits a word already known to
        // follow the dot of a file name, not any word of a text.
        static const word_set set = make_word_set(
            "doc docx docm dot dotx xls xlsx xlsm xlsb csv tsv ppt pptx pptm odt ods odp rtf txt md pdf xml "
            "json yaml yml html htm css js ts py cpp c h hpp java cs go rs rb php sh bat ps1 sql log ini cfg "
            "conf zip tar gz tgz 7z rar png jpg jpeg gif bmp tif tiff svg webp mp3 mp4 wav avi mov mkv eml "
            "msg ics vcf exe dll so bin iso dat bak tmp");
        return set;
    }

    // Terms of medical and occupational health reports in French and English. Besides diagnoses it
    // holds the plain vocabulary of result tables (valeur, norme, unit, average, weight), so one
    // hit does not show that a text is medical.
    const word_set& medical_terms()
    {
        // There is no stemming, so singular and plural are separate entries where both are wanted:
        // "allergie" and "allergies", "vaccin" and "vaccins". The same holds for British and
        // American spelling, "anaemia" and "anemia". Codes keep their digits, as "hba1c" and
        // "fev1". "eczema" is written once with the French words and once with the English ones,
        // to no further effect.
        static const word_set set = make_word_set(
            "hypertension hypotension arterielle diabete cholesterol triglycerides glycemie hemoglobine "
            "glyquee creatinine creatininemie kaliemie natremie ferritine albumine bilirubine transaminases "
            "uricemie tsh vitamine lipidique lipidiques audiogramme audiometrie acuite visuelle spirometrie "
            "electrocardiogramme echographie echocardiographie radiographie irm mammographie coloscopie "
            "biopsie lombalgie cervicalgie sciatique tendinite entorse arthrose asthme bronchite pneumonie "
            "allergie allergies rhinite eczema migraine insomnie obesite surpoids hypothyroidie "
            "hyperthyroidie anemie vaccination vaccinations vaccin vaccins diphterie tetanos poliomyelite "
            "coqueluche rougeole oreillons rubeole hepatite grippe kinesitherapie physiotherapie "
            "ergotherapie orthophonie cardiologie pneumologie rhumatologie dermatologie ophtalmologie "
            "neurologie urologie gynecologie pediatrie psychiatrie oncologie radiologie hospitalisation "
            "antecedents anteriorite posologie diagnostic pathologie symptomes fievre imc vems ldl hdl dfg "
            "ckd epi crp hba1c ecg ide idest od og analyse analyses resultat resultats statut norme normes "
            "mesure mesures poids taille tension pression frequence cardiaque pouls saturation temperature "
            "niveau niveaux bruit bruits risque risques exposition expositions visite visites embauche "
            "reprise periodique intermediaire journee horaires examen examens bilan bilans rappel rappels "
            "traitement traitements consultation consultations aptitude inaptitude amenagement surveillance "
            "prevention commentaire commentaires sante travail interpretation valeur valeurs unite unites "
            "observation observations evolution parametre parametres indicateur indicateurs seuil seuils "
            "ecart tendance moyenne mediane minimum maximum echeance echeances diabetes triglyceride glucose "
            "haemoglobin hemoglobin egfr potassium ferritin albumin vitamin lipid lipids audiogram "
            "audiometry acuity spirometry echocardiogram ultrasound mammogram colonoscopy biopsy tendinitis "
            "tendonitis sprain arthritis asthma bronchitis pneumonia allergy rhinitis eczema insomnia "
            "obesity overweight hypothyroidism hyperthyroidism anaemia anemia immunisation immunisations "
            "immunization immunizations vaccine vaccines booster diphtheria tetanus polio pertussis measles "
            "mumps rubella hepatitis influenza physiotherapy cardiology rheumatology dermatology "
            "ophthalmology neurology gastroenterology urology gynaecology paediatrics psychiatry oncology "
            "radiology bmi fev1 mri ekg weight height pressure pulse noise hazard hazards exposure exposures "
            "treatment medication prescription diagnosis symptoms fever spirometry measure measures reading "
            "readings value values unit units trend average median threshold parameter parameters indicator "
            "indicators findings outcome");
        return set;
    }

    // Persons.
    const word_set& first_names()
    {
        // The literal is written by the vocabulary generator, so a name added by hand to the
        // generated file would be lost at its next run. warm_detector_word_sets does not ask for
        // this set, so the first caller to need it may pay for building it.
        static const word_set set = make_word_set(generated_word_lists::first_names);
        return set;
    }

    // Kept apart from first_names as a set with its own literal. Nothing here makes one contain
    // the other, so a name wanted in both has to be in both literals.
    const word_set& male_first_names()
    {
        // Absence from this set does not mean that a first name is female: the name may be
        // unlisted or used for both.
        static const word_set set = make_word_set(generated_word_lists::male_first_names);
        return set;
    }

    // First names that read as something else as well: months (may, june, april, august), places
    // (paris, florence, milan), virtues (patience, constance) and everyday words (rose, bill,
    // mark). The set marks doubt about a name; it does not say that the word is no name.
    const word_set& ambiguous_first_names()
    {
        // Nothing checks these entries against first_names, so a word can stand here without
        // standing there. "france" is also in country_names and "van"-like particles are kept
        // elsewhere: a caller that asks several sets decides by its own order which reading wins.
        static const word_set set = make_word_set(
            "pierre rose marine france victoire constance prudence aime desire fidele honore patience "
            "esperance blanche ange angele celeste claire grace joy hope faith may june april august summer "
            "olive lily iris violette jade ambre max tom guy rene martin simon roy mark bill jean paris "
            "florence lou lea eden noel pascal dominique laurence marion morgan justice ruth victor william "
            "ravi philippine gemma alba alexandra alun amadou amir anders angel angelica aparecida ariel "
            "aster asuncion aurora austin baraka berk bibi bob brad bucky cal camelia candela caner carmine "
            "carolina cesar charlotte cheikh chuck cicero cleber coco concepcion concha corrie dag dan "
            "darshan davit demi dirk dorin duc edit emir engin ester eugene evert fatma florencia florin "
            "franca franco fritz gabby gaby gal gayatri genet gentian georgia gesine gus hakim hank harm "
            "harsh helio hila hind hong horst hue hung ido inge ion italo jacquot jan jasmine jasper jenny "
            "jess jimmy joey johnny jojo josh kamala kana kawa kike kiki kitty lam lamine lawrence lech leon "
            "lev lino loan lolo loris lotte loulou lourdes lulu lutz madison mahdi maia malin manu margarita "
            "marina marli mate matt maxim maya meg mentor mercedes mick mike milan mimi molly nacho nadir "
            "nan nancy nasser ned nelson nono nounou ole ollie orlando pari pasha pat patty peggy penny pepe "
            "phat pierrette pierrot pieter primo rainer ram ramon rani regina rhea rim roman romano rune rut "
            "sally sana sander sandy santiago sari satoshi shah sherif shiv shun soprano sultan sultana tad "
            "tali tam tamer tan taro teddy tien tin titi tomer tommy tony tri trixie tyler val veronica "
            "victoria viola virginia vitoria wellington yaw yen zine");
        return set;
    }

    // Forms of address that stand before a name, without professions or ranks. The set is not a
    // part of civil_titles: "mx", "miss" and "madam" are here and not there, while "dr", "prof"
    // and "juge" are there and not here. Neither can replace the other.
    const word_set& salutation_titles()
    {
        // Abbreviations stand without their full stop, "M." as "m" and "Sig." as "sig", and
        // accents are folded away, so "Señora" is looked up as "senora". The one-letter "m" is
        // also in gender_words and function_words.
        static const word_set set = make_word_set(
            "m mr mrs ms mx miss mme mmes mlle mlles madame monsieur mademoiselle messieurs mesdames sir "
            "madam herr herrn frau hr fr sig sigg signor signora signore signorina sr sra srta senor senora "
            "senorita don dona dna");
        return set;
    }

    // Titles, ranks and professions written before a name. person_lesson_of leaves these words out
    // when it learns the name words of a person: "Dr Velmor" does not teach "dr", so a later "dr"
    // elsewhere is not taken for part of that name.
    const word_set& civil_titles()
    {
        // An addition here also removes a family name spelled the same way: from "Paul Abbe" the
        // word "abbe" is not learned, though the folded whole value still is. The match is on
        // whole words, so "Lemaire" is untouched by "maire". The "m" entry has no effect in
        // person_lesson_of, which has already dropped words of fewer than two code points.
        static const word_set set = make_word_set(
            "m mr mrs ms mme mmes mlle mlles madame monsieur mademoiselle messieurs mesdames me maitre dr "
            "docteur pr professeur prof sir dame lord lady mgr monseigneur pere soeur colonel commandant "
            "capitaine lieutenant adjudant sergent juge president presidente ministre senateur depute maire "
            "chairman chairwoman chairperson speaker mayor governor senator congressman congresswoman abbe "
            "rabbin commissaire inspecteur brigadier amiral reverend captain sergeant inspector detective "
            "herr herrn frau hr fr sig sigg signor signora signore signorina dott dottssa dottoressa dottore "
            "avv avvocato avvocata ing ingegnere arch architetto geom rag profssa notaio sr sra srta senor "
            "senora senorita don dona dna dra lic licenciado licenciada abogado abogada notario notaria dipl "
            "mag doktor professorin rechtsanwalt rechtsanwaltin notarin");
        return set;
    }

    // Words that announce a person close by: roles in a file (patient, locataire, dipendente),
    // family ties (epouse, witwe), greetings and verbs of introduction. They are cues beside the
    // name and not parts of it.
    const word_set& person_role_cues()
    {
        // An entry is one word, so phrases are represented by the word that stands nearest the
        // name: "appelle" for "je m'appelle", "llamo" for "me llamo", "heisse" for "ich heisse".
        // Masculine, feminine and plural forms are written out, as "soussigne", "soussignee",
        // "soussignes" and "soussignees", because the lookup does not inflect.
        static const word_set set = make_word_set(
            "nomme nommee denomme denommee prenomme prenommee epouse epoux veuve veuf signe signee patient "
            "patiente salarie salariee employe employee candidat candidate temoin dear hello hi bonjour cher "
            "chere chers cheres stagiaire collaborateur collaboratrice beneficiaire assure assuree locataire "
            "proprietaire conjoint conjointe defunt defunte soussigne soussignee soussignes soussignees "
            "sottoscritto sottoscritta paziente dipendente candidato candidata richiedente dichiarante "
            "intestatario intestataria titolare locatario conduttore coniuge vedovo vedova suscrito suscrita "
            "paciente trabajador trabajadora solicitante declarante titular arrendatario arrendataria "
            "conyuge viudo viuda unterzeichner unterzeichnerin patientin mitarbeiter mitarbeiterin "
            "antragsteller antragstellerin mieter mieterin ehegatte ehegattin witwe witwer soy llamo chiamo "
            "heisse heise appelle");
        return set;
    }

    // Words of the civil-status line of a person: birth, age, marriage and home. "epouse",
    // "epoux", "veuve" and "veuf" are in person_role_cues as well, and much of the rest is shared
    // with residence_cues.
    const word_set& birth_residence_cues()
    {
        // Folding merges words that accents keep apart. "né" becomes "ne", which is also the
        // French negation and stands in function_words, and "âgé" becomes "age". A hit on one of
        // these is weak by itself, and the text around it has to settle which word was written.
        static const word_set set = make_word_set(
            "ne nee nes nees epouse epoux veuve veuf demeurant domicilie domiciliee residant residante born "
            "aged age agee nato nata nati nate residente domiciliato domiciliata nacido nacida domiciliado "
            "domiciliada geboren geb wohnhaft");
        return set;
    }

    // Functions and jobs rather than forms of address. person_lesson_of does not ask this set: a
    // title added here is not thereby kept out of the learned name words, whereas one added to
    // civil_titles is.
    const word_set& office_titles()
    {
        // Feminine and plural forms are separate entries, as "consultant", "consultante" and
        // "consultants". "ingegnere" and "architetto" are in civil_titles too, since Italian uses
        // them both as a job and as a title before the name. "lead", "expert" and "chef" are also
        // ordinary words.
        static const word_set set = make_word_set(
            "sindaco sindaca assessore assessora consigliere consigliera direttore direttrice collega "
            "colleghi colleghe alcalde alcaldesa concejal concejala consejero consejera colega director "
            "directora burgermeister burgermeisterin vorsitzender vorsitzende direktor direktorin kollege "
            "kollegin exzellenz excellence eccellenza excelencia auditeur auditrice auditeurs consultant "
            "consultante consultants architecte architectes analyste analystes formateur formatrice "
            "formateurs expert experte experts referent referente animateur animatrice ingenieur ingenieure "
            "technicien technicienne administrateur administratrice pentesteur pentester developpeur "
            "developpeuse coordinateur coordinatrice superviseur superviseuse planificateur planificatrice "
            "observateur observatrice rapporteur rapporteuse chef directeur directrice responsable manager "
            "auditor auditors consultants architect architects analyst analysts trainer trainers engineer "
            "engineers administrator developer coordinator lead revisore consulente consulenti architetto "
            "analista analisti formatore formatrice ingegnere amministratore sviluppatore coordinatore "
            "referente auditora consultor consultora consultores arquitecto arquitecta formador formadora "
            "ingeniero ingeniera administrador administradora desarrollador desarrolladora coordinador "
            "coordinadora auditorin berater beraterin architekt architektin analystin trainerin ingenieurin "
            "administratorin entwickler entwicklerin koordinator koordinatorin projektleiter projektleiterin "
            "ansprechpartner ansprechpartnerin");
        return set;
    }

    // Values of a gender field, in full and as single letters. The letters mean something in such
    // a field alone: "m" is also a title, "h" a file extension and "d" an elided article, so the
    // set suits a value whose label is already known.
    const word_set& gender_words()
    {
        // "homme" and "hombre" explain "h", "weiblich" explains "w", and "divers" explains "d".
        // "frau" and "mann" are listed with the adjectives, although "frau" before a name is a
        // title and is found in salutation_titles as well.
        static const word_set set = make_word_set(
            "m f h x masculin feminin homme femme male female man woman garcon fille boy girl nonbinaire "
            "nonbinary neutre neutral autre other femmina maschio femminile maschile donna uomo mujer hombre "
            "femenino masculino varon weiblich mannlich weibl mannl divers frau mann w d");
        return set;
    }

    // Places and addresses.
    const word_set& street_types_fr()
    {
        // Despite the suffix the set also holds English types (street, road, lane, highway), so a
        // hit does not show that an address is French. Unlike street_type_words it has no small
        // words such as "de" or "la". "lieu-dit" and "rond-point" are single entries: written with
        // a blank they become two words, neither of which is here.
        static const word_set set = make_word_set(
            "rue avenue av bd boulevard bld bvd allee impasse imp chemin che place pl quai route rte square "
            "sq cours passage voie sentier lieu-dit lotissement residence hameau cite villa faubourg fbg "
            "esplanade parvis rond-point ruelle venelle montee traverse promenade mail street st road rd "
            "lane ln drive dr blvd court ct way terrace highway hwy ave");
        return set;
    }

    // English street types. Those shared with street_types_fr, such as "street", "road", "square"
    // and "place", are repeated here, while "close", "crescent", "mews" and "parkway" are in this
    // set alone of the two.
    const word_set& street_types_en()
    {
        // Some entries are frequent words (close, way, row, walk, hill, park), and "dr" is a
        // doctor in civil_titles as much as a drive here. The position in the address, such as
        // after a number and a name, has to carry the decision.
        static const word_set set = make_word_set(
            "street st road rd lane ln drive dr blvd court ct way terrace highway hwy ave avenue close "
            "crescent grove gardens parade row walk mews hill park circle plaza parkway trail square place "
            "boulevard");
        return set;
    }

    // Words that lead to a place: where someone was born, lives or is based. It is narrower than
    // birth_residence_cues in that it has no words of marriage or age, and wider in that it takes
    // in "lives", "based", "originaire" and "vecino". A cue meant for both has to be entered in
    // both.
    const word_set& residence_cues()
    {
        // "fait" is here for the closing line of a letter or contract, "fait a Paris", yet it is
        // also a common French participle. "ne" is both the folded "né" and the negation. Such
        // entries say little without a place name after them.
        static const word_set set = make_word_set(
            "ne nee domicilie domiciliee demeurant residant residante habitant habitante originaire fait "
            "installe installee lives living born based residing resides nato nata nati nate residente "
            "residenti domiciliato domiciliata domiciliati abitante originario originaria nacido nacida "
            "nacidos residentes domicilio domiciliado domiciliada vecino vecina natural geboren wohnhaft "
            "wohnt ansassig geburtig");
        return set;
    }

    // Country names in several languages, with some short forms. Entries are whole names: "coree
    // du sud" is found, while "coree" alone is not, so a caller has to join the words of a
    // candidate with single blanks before it asks.
    const word_set& country_names()
    {
        // Here the bar separates entries and blanks belong to them. Each line but the last must
        // therefore end with a bar: without it "autriche" and "azerbaidjan" on the next line would
        // become one name that matches nothing. A name spelled alike in two languages, such as
        // "japan" or "senegal", is written twice, and the answer is the same. "us" is a pronoun in
        // function_words, and "maurice" is also a first name.
        static const word_set set = make_phrase_set(
            "afghanistan|albanie|algerie|allemagne|andorre|angola|argentine|armenie|australie|autriche|"
            "azerbaidjan|bangladesh|belgique|benin|bielorussie|birmanie|bolivie|bosnie-herzegovine|bresil|"
            "bulgarie|burkina faso|burundi|cambodge|cameroun|canada|cap-vert|centrafrique|chili|chine|chypre|"
            "colombie|comores|congo|coree du sud|coree du nord|costa rica|cote d'ivoire|croatie|cuba|"
            "danemark|djibouti|egypte|emirats arabes unis|equateur|erythree|espagne|estonie|etats-unis|"
            "ethiopie|finlande|france|gabon|gambie|georgie|ghana|grece|guatemala|guinee|haiti|honduras|"
            "hongrie|inde|indonesie|irak|iran|irlande|islande|israel|italie|jamaique|japon|jordanie|"
            "kazakhstan|kenya|kosovo|koweit|laos|lettonie|liban|liberia|libye|lituanie|luxembourg|"
            "macedoine du nord|madagascar|malaisie|mali|malte|maroc|maurice|mauritanie|mexique|moldavie|"
            "monaco|mongolie|montenegro|mozambique|namibie|nepal|nicaragua|niger|nigeria|norvege|"
            "nouvelle-zelande|oman|ouganda|ouzbekistan|pakistan|palestine|panama|paraguay|pays-bas|perou|"
            "philippines|pologne|portugal|qatar|roumanie|royaume-uni|russie|rwanda|salvador|arabie saoudite|"
            "senegal|serbie|singapour|slovaquie|slovenie|somalie|soudan|sri lanka|suede|suisse|syrie|"
            "tadjikistan|tanzanie|tchad|tchequie|republique tcheque|thailande|togo|tunisie|turquie|ukraine|"
            "uruguay|venezuela|vietnam|yemen|zambie|zimbabwe|albania|algeria|germany|argentina|armenia|"
            "australia|austria|belgium|brazil|bulgaria|cameroon|china|croatia|cyprus|czech republic|czechia|"
            "denmark|egypt|england|estonia|finland|greece|hungary|india|indonesia|iraq|ireland|iceland|italy|"
            "ivory coast|japan|jordan|korea|south korea|latvia|lebanon|lithuania|malaysia|malta|mauritius|"
            "mexico|morocco|netherlands|new zealand|norway|poland|romania|russia|saudi arabia|scotland|"
            "senegal|serbia|slovakia|slovenia|south africa|spain|sweden|switzerland|syria|tunisia|turkey|"
            "united kingdom|uk|great britain|united states|united states of america|usa|us|wales|"
            "northern ireland|ukraine|vietnam|afrique du sud|singapore|united arab emirates|uae|italia|"
            "francia|germania|spagna|svizzera|regno unito|stati uniti|marocco|cina|ucraina|polonia|egitto|"
            "filippine|brasile|peru|grecia|turchia|paesi bassi|belgio|portogallo|irlanda|svezia|norvegia|"
            "danimarca|finlandia|giappone|messico|algeria|tunisia|libia|siria|albania|romania|croazia|serbia|"
            "ungheria|repubblica ceca|slovacchia|bulgaria|russia|espana|alemania|reino unido|estados unidos|"
            "marruecos|rumania|suiza|belgica|paises bajos|suecia|noruega|dinamarca|japon|mexico|argelia|"
            "tunez|egipto|filipinas|brasil|turquia|hungria|republica checa|ucrania|rusia|deutschland|"
            "osterreich|schweiz|frankreich|italien|spanien|vereinigtes konigreich|vereinigte staaten|turkei|"
            "polen|rumanien|bulgarien|kroatien|serbien|griechenland|russland|syrien|irak|marokko|tunesien|"
            "algerien|niederlande|belgien|tschechien|ungarn|japan|indien|kanada|australien|brasilien|mexiko|"
            "schweden|norwegen|danemark|finnland|irland|luxemburg|albanien|slowakei|ukraine|agypten");
        // The set answers yes or no and does not link the names of one country: "allemagne",
        // "germany" and "deutschland" are unrelated entries, so it cannot serve to translate or to
        // compare countries.
        return set;
    }

    // Regions, states, provinces and some islands, mainly of Europe and of English-speaking
    // countries. Historical French regions stand beside the present ones, as "alsace" beside
    // "grand est".
    const word_set& region_names()
    {
        // A hyphen and a blank are different bytes, so both spellings are listed where both are
        // wanted: "trentino-alto adige" and "trentino alto adige". "auvergne-rhone-alpes" has the
        // hyphenated form alone. "new york state" and "washington state" carry the word state, and
        // the bare "new york" gets no hit here. "marche" is the Italian region and equally the
        // folded French "marché".
        static const word_set set = make_phrase_set(
            "bretagne|normandie|occitanie|ile-de-france|nouvelle-aquitaine|hauts-de-france|grand est|"
            "auvergne-rhone-alpes|bourgogne-franche-comte|centre-val de loire|pays de la loire|"
            "provence-alpes-cote d'azur|corse|alsace|aquitaine|picardie|bourgogne|auvergne|limousin|"
            "poitou-charentes|champagne-ardenne|franche-comte|languedoc-roussillon|midi-pyrenees|rhone-alpes|"
            "provence|cote d'azur|wallonie|flandre|flandres|romandie|guadeloupe|martinique|la reunion|guyane|"
            "mayotte|yorkshire|lancashire|cumbria|northumberland|sussex|east anglia|the midlands|"
            "west midlands|east midlands|greater london|greater manchester|new england|california|texas|"
            "florida|ohio|massachusetts|new york state|washington state|ontario|british columbia|manitoba|"
            "saskatchewan|nova scotia|queensland|new south wales|tasmania|wallonia|flanders|catalonia|"
            "andalusia|basque country|lombardy|tuscany|sicily|sardinia|piedmont|apulia|bavaria|saxony|"
            "thuringia|lower saxony|north rhine-westphalia|rhineland-palatinate|lombardia|lazio|campania|"
            "sicilia|veneto|emilia-romagna|piemonte|puglia|toscana|calabria|sardegna|liguria|marche|abruzzo|"
            "friuli-venezia giulia|friuli venezia giulia|trentino-alto adige|trentino alto adige|umbria|"
            "basilicata|molise|valle d'aosta|alto adige|sudtirol|trentino|friuli|romagna|brianza|salento|"
            "mezzogiorno|andalucia|aragon|asturias|cantabria|castilla y leon|castilla-la mancha|"
            "castilla la mancha|cataluna|catalunya|comunidad valenciana|comunitat valenciana|extremadura|"
            "galicia|navarra|euskadi|pais vasco|la rioja|canarias|islas canarias|baleares|islas baleares|"
            "illes balears|comunidad de madrid|region de murcia|mallorca|menorca|tenerife|gran canaria|"
            "lanzarote|fuerteventura|la gomera|el hierro|la palma|la mancha|costa brava|costa del sol|"
            "costa blanca|baden-wurttemberg|bayern|hessen|mecklenburg-vorpommern|niedersachsen|"
            "nordrhein-westfalen|rheinland-pfalz|saarland|sachsen|sachsen-anhalt|schleswig-holstein|"
            "thuringen|oberbayern|niederbayern|oberfranken|mittelfranken|unterfranken|oberpfalz|franken|"
            "schwaben|ostfriesland|westfalen|rheinhessen|allgau|ruhrgebiet|tirol|vorarlberg|karnten|"
            "steiermark|oberosterreich|niederosterreich|burgenland");
        return set;
    }

    // French regions from the generated lists, independent of the French names written out in
    // region_names. A region added there does not appear here, and the reverse holds too.
    const word_set& french_regions()
    {
        // Built as phrases because entries may hold blanks; make_word_set would cut a name of
        // several words into words that each match alone.
        static const word_set set = make_phrase_set(generated_word_lists::french_regions);
        return set;
    }

    // Organisations.
    const word_set& company_forms()
    {
        // learn_place_or_organisation trims these words from both ends of an organisation. "Marbex
        // SARL" gives the words marbex and sarl, the last is trimmed, and both "marbex" and
        // "marbex sarl" are remembered. "societe" is left out: in "Societe Durand SARL" the kept
        // words are then "societe durand", two words led by a head noun, which is what lets
        // "durand" be learned alone. Some forms are written twice, such as "snc" and "kgaa",
        // without effect.
        static const word_set set = make_word_set(
            "sa sas sasu sarl eurl sci snc scs gie scop scp selarl selas selafa sem spl ei eirl inc "
            "incorporated ltd limited llc llp plc corp corporation co gmbh ag kg ohg ug bv nv spa srl sl pty "
            "ltee asbl sprl scrl bvba vzw kgaa oyj ltda pte pllc sca mbh gbr aktiengesellschaft "
            "kommanditgesellschaft sau slu sll sapa sicav eireli ehf aps lllp bhd sdn pvt pjsc jsc oao zao "
            "tov nyrt asa kft zrt dac suarl sae kk snc sas srls scoop ohg gbr ug ek kgaa");
        return set;
    }

    // Legal forms of two to four letters that are easily something else. They are kept out of
    // company_forms, "ek" excepted, so that learn_place_or_organisation does not trim them:
    // "Velmor AS" is remembered as both words together, and "velmor" is not derived from it.
    const word_set& short_company_forms()
    {
        // "as" is an English word in function_words, and "ad", "cv" and "ev" have common readings
        // of their own. Moving an entry to company_forms would change what is learned from values
        // that end with it.
        static const word_set set = make_word_set(
            "as ab hb kb oy ky fze fzc fzco bt sti rl ek ks ad doo dd sro vof cv sab sal spj spk ev");
        return set;
    }

    // Nouns that name a kind of organisation, from societe and bank to bakery, school and
    // hospital, in many European languages. The set is one of the five that
    // organisation_vocabulary takes in, so an addition here reaches that set as well.
    const word_set& organisation_words()
    {
        // Umlauts are folded to the bare vowel, "Bäckerei" to "backerei" and not "baeckerei", and
        // new entries must follow that or they will not be found. "verein" and "clinica" are
        // written twice. "garage", "studio" and "atelier" are also everyday nouns.
        static const word_set set = make_word_set(
            "societe ste cabinet groupe group association fondation foundation banque bank clinique hopital "
            "hospital hostal hotel albergo centre center institut institute universite university ecole "
            "school lycee college laboratoire laboratoires mairie ministere ministry agence agency "
            "entreprise entreprises etablissements ets federation syndicat cooperative mutuelle caisse "
            "tribunal etude pharmacie ehpad club compagnie imprimerie boulangerie garage atelier "
            "conservatoire polyclinique universidad universidade universita universitat universiteit "
            "uniwersytet hochschule fachhochschule escuela escola scuola schule colegio liceo instituto "
            "istituto instytut stiftung fundacion fundacao fondazione verein asociacion associacao "
            "associazione vereniging banco banca sparkasse volksbank ospedale klinik clinica klinikum "
            "krankenhaus policlinico museo museum musee teatro theater theatre orquesta orchestra orchestre "
            "conservatorio akademie accademia compania compagnia gesellschaft grupo gruppo gruppe verlag "
            "studio azienda impresa ditta officina panificio pasticceria macelleria farmacia ferramenta "
            "pizzeria trattoria ristorante autoscuola autofficina poliambulatorio laboratorio cooperativa "
            "consorzio circolo empresa sociedad bufete despacho notaria asesoria panaderia carniceria "
            "ferreteria restaurante autoescuela clinica policlinica residencia fundacion hermanos kanzlei "
            "praxis apotheke backerei metzgerei autohaus fahrschule gaststatte notariat steuerburo verein "
            "genossenschaft muebles talleres taller optica peluqueria floristeria libreria papeleria joyeria "
            "zapateria gestoria");
        return set;
    }

    // Words that end a firm's name after a family name, as in "Velmor et Fils" or "Velmor
    // Brothers": partners, sons, brothers and company. They speak for an organisation although the
    // word beside them looks like a person.
    const word_set& partner_words()
    {
        // The joining word is not part of an entry, so "et associes" or "und sohne" is found
        // through its second word. The accentless "sohne" stands for "Söhne".
        static const word_set set = make_word_set(
            "associes associees associe asociados associati associates partners sons fils filhos sohne hijos "
            "figli freres brothers bros wspolnicy cie compagnie");
        return set;
    }

    // Lines of business that appear in company names, such as conseil, logistics or seguros.
    // Several, like "services", "group" and "finance", are also in sector_words; the two sets
    // differ in that this one is part of organisation_vocabulary.
    const word_set& business_activity_words()
    {
        // Forms are matched exactly: "transports" and "transportes" are here, while the singular
        // "transport" comes from trade_words, and it takes their union in organisation_vocabulary
        // to cover both. "import-export" is one entry, and neither half is listed alone.
        static const word_set set = make_word_set(
            "conseil services immobilier transports industrie industries distribution batiment informatique "
            "ingenierie logistique assurances assurance courtage formation sante energie environnement "
            "patrimoine expertise finance finances medical consulting logistics engineering solutions "
            "systems holdings partners analytics healthcare properties capital technologies media group "
            "insurance bank law academy clinic motors plumbing bakery practice solicitors society surveyors "
            "accountants metropole agglomeration agglo airlines airways pharma pharmaceuticals laboratories "
            "telecom telecommunications shipping immobilien versicherung versicherungen logistik beratung "
            "bau seguros servicios inmobiliaria construcciones consultores asesores ingenieria transportes "
            "costruzioni servizi assicurazioni immobiliare trasporti consulenza imobiliaria seguradora "
            "verzekeringen building architectes architects automobiles emballages agencement menuiserie "
            "plomberie nettoyage catering haulage joinery interiors landscapes removals roofing recruitment "
            "logistiek logistika kuljetus maschinenbau installatietechniek impianti tekstil treuhand "
            "import-export abogados ingenieros arquitectos notarios avvocati commercialisti ingegneri "
            "architetti notai consulenti rechtsanwalte steuerberater architekten ingenieure notare");
        return set;
    }

    // More trade and industry words, largely from languages that the other lists cover thinly,
    // such as Dutch, Polish, Turkish and the Nordic languages. They too become part of
    // organisation_vocabulary.
    const word_set& trade_words()
    {
        // Letters with marks are reduced to their base here too, as in "construcoes" and
        // "radgivning", so words must be added in folded form. English entries such as "trade",
        // "mining" and "technology" turn up in ordinary sentences and are weak evidence alone.
        static const word_set set = make_word_set(
            "advies agro agropecuaria bouw btp budownictwo byg bygg comercial comercio commerce construcoes "
            "constructii construction contracting diensten eiendom electronics elektrotechnik emporiki "
            "engenharia enterprises epito exports farming fastigheter infotech insaat konsult logistyka "
            "lojistik manufacturing mining negoce palvelut radgivning rakennus servicii servicos sluzby "
            "stavby stroy szolgaltato techniki technology ticaret trade trading transport travaux uslugi "
            "vastgoed ventures");
        return set;
    }

    // Words for the branch or the territory of a company within a group: energy, logistics,
    // france, iberica, nordics. build_organisation_vocabulary does not take this set in, so a word
    // added here leaves organisation_vocabulary as it was.
    const word_set& sector_words()
    {
        // The literal is cut at blanks, so "real estate north america" makes four entries and
        // "north" or "real" alone is a hit. "sud-est" and its like are joined by a hyphen and stay
        // whole. "it" is also the pronoun in function_words and an entry of common_acronyms.
        static const word_set set = make_word_set(
            "water eau acqua agua wasser energy energie energia power renewables renouvelables rinnovabili "
            "renovables solutions services servizi servicios dienstleistungen systems systemes sistemi "
            "sistemas systeme digital technologies technology tech technik group groupe gruppo grupo gruppe "
            "holding holdings international mobility healthcare health finance capital consulting logistics "
            "logistik logistica logistique industries industrie infrastructure infrastructures immobilier "
            "immobiliare inmobiliaria immobilien labs research aerospace defence defense automotive cloud "
            "business retail leasing ventures europe france italia espana deutschland iberica uk ireland usa "
            "suisse schweiz austria osterreich benelux nordic nordics green private banking assicurazioni "
            "seguros versicherung insurance assurances distribuzione distribucion distribution gas oil "
            "networks network telecom mobile media entertainment pharma pharmaceuticals chemicals materials "
            "steel electric electronics engineering ingenieria ingegneria construction costruzioni "
            "construcciones transport transporte trasporti airlines real estate north america partners "
            "ambiente entreprises developpement participations ouest sud-est sud-ouest nord-est nord-ouest "
            "energies soluciones infraestructuras space rail cargo regio netz netze reseau voyageurs it");
        return set;
    }

    // Makes the union of a literal of its own and five of the sets above, and returns it by value
    // as a fresh set. sector_words and short_company_forms are not part of it. It must not call
    // organisation_vocabulary, whose static is being initialised by this very call.
    word_set build_organisation_vocabulary()
    {
        // The literal adds mostly words of public bodies and territories, such as juzgado,
        // gemeente and council. Some words, like "hospital", "praxis" and "azienda", are in
        // organisation_words as well and arrive a second time in the loop below.
        word_set result = make_word_set(
            "juzgado municipio ayuntamiento azienda jobcenter kommun kommune gemeente gemeinde stadt "
            "landratsamt amtsgericht magistrat prefeitura freguesia junta camara tribunale belediyesi "
            "ziekenhuis hospital praxis politechnika hogeschool sportverein raiffeisenbank privatbank caja "
            "universitatsklinikum landesklinikum comune commune municipalite ospedaliera universitario court "
            "council registry department office agency authority service services city county borough "
            "district province region state municipal municipality metropolitan town ville federal primaria "
            "apc chu chr comite deportivo oil gas energy power petroleum");
        // The list holds pointers because an initializer list cannot hold references. They stay
        // valid, as the accessors return function-local statics, and calling the accessors here
        // builds those sets if nobody has asked for them yet. Another set is merged by adding its
        // address to this list.
        for (const word_set* words : {&organisation_words(), &company_forms(), &business_activity_words(),
                                      &partner_words(), &trade_words()})
            for (const std::string_view word : *words)
                result.insert(word);
        return result;
    }

    // One set for the question whether a word belongs to the language of organisation names at
    // all. It no longer knows which list a word came from: "sarl", "fils" and "logistics" give the
    // same answer, and a caller that needs the difference has to ask the source sets.
    const word_set& organisation_vocabulary()
    {
        // The merge runs once, on the first call. The words are gathered at that moment, which is
        // enough because the source sets are not changed after they are built.
        static const word_set set = build_organisation_vocabulary();
        return set;
    }

    // Names of particular organisations, in contrast to the sets above, which hold the words that
    // such names are made of.
    const word_set& known_organisations()
    {
        // The names are phrases and match as a whole: an entry of two words is not found by either
        // word alone. The literal comes from the generator, so additions belong in its sources.
        static const word_set set = make_phrase_set(generated_word_lists::known_organisations);
        return set;
    }

    // Public bodies.
    const word_set& public_body_acronyms()
    {
        // Folding removes the capitals by which an acronym is recognised: "ANTS" and the insects
        // share the key "ants", and "DARES" reads like a verb. The casing of the token has to be
        // judged apart from this set. Some bodies are also in common_acronyms (cnil, insee,
        // urssaf, anssi), so the order in which a caller asks the two decides what such a word
        // counts as. "cnous" is written twice.
        static const word_set set = make_word_set(
            "caf cpam cnam cnaf cnav carsat urssaf msa mdph dgfip ddfip drfip insee cnil anssi ars ants ofii "
            "ofpra cnda crous cnous ansm ademe cnes cnrs inserm inrae ifremer ign onf dgccrf dgsi dgse dga "
            "sgdsn ugap amf acpr arcep arcom hceres onisep cned unedic apec ircantec cnracl aphp dreal "
            "dreets ddets ddpp dgac dgddi anah dila bnf inpi oniam fiva cnous ofb anct dinum nhs hmrc dvla "
            "dvsa dwp hmcts hmpps fcdo dhsc dfe fca cma ofsted ofcom ofgem ofwat cqc mhra ukvi cps hse irs "
            "ssa fbi cia nsa dhs uscis tsa fema fda doj hhs ftc fcc dmv nih nasa usda faa nhtsa ons nca fsa "
            "ico moj hmpo dbs ofqual ukhsa ehrc cbp atf osha anses ineris irsn cnsa agefiph fiphfp pjj spip "
            "dgpn dggn dgt dares dgefp bka bnd bsi bfv bafin bamf destatis dguv aok dak kfw ptb thw bpol lka "
            "suva seco fedpol ahv onss inami riziv onem rva cpas ocmw onva forem actiris vdab inasti rsz uwv "
            "svb rdw cjib kvk sepe aeat inss tgss cnmv cnmc inps inail istat consob agcm agcom anac enac "
            "enav aima iefp gnr inem cnesst saaq ramq ircc cbsa asfc rcmp csis scrs esdc edsc spvm cnss "
            "cnops anapec dgsn onee cnas casnos anem cnrps steg sonelgaz ipres cnps senelec dgid fdic cfpb "
            "nlrb eeoc usps noaa usgs usaid hmlr gchq ncsc defra dcms dluhc oisc hiqa tusla accc apra ndis "
            "vcat ncat uidai epfo cbdt cbi rbi sebi irdai trai isro drdo upsc anvisa ibge bacen cvm detran "
            "imss issste inegi condusef profeco eba esma eiopa ecb bce eib bei echa efsa edpb edps enisa "
            "euipo eurostat eppo cedefop inao anru sgami gign ocrtis oclctic sdis samu afpa hadopi ird cirad "
            "inrap dgos dgcs dgesco dgesip dsden drees cnamts cea ccas cias masa mapa acn agid ccn incibe "
            "aepd bfdi");
        return set;
    }

    // The generic head words of public bodies, such as ministere, prefecture, amtsgericht or
    // juzgado, which need a further word to name one body. Several are in organisation_words too,
    // among them "mairie", "tribunal" and "caisse".
    const word_set& public_body_words()
    {
        // "direction", "commission", "office" and "inspection" are also ordinary words or parts of
        // private firms, so a hit suggests a public body without proving it. "sous-prefecture" is
        // one entry beside "prefecture". German compounds are listed whole, since "gericht" within
        // "arbeitsgericht" would not be found.
        static const word_set set = make_word_set(
            "ministere ministry prefecture sous-prefecture mairie tribunal cour court conseil direction "
            "directorate rectorat academie agence office caisse department departement commissariat "
            "gendarmerie inspection autorite authority commission ambassade consulat embassy consulate "
            "parquet greffe ville commune brigade ministerio ministero ministerium bundesministerium "
            "bundesamt bundesagentur agencia agenzia agentur prefettura questura ayuntamiento municipio "
            "prefeitura gemeinde landgericht amtsgericht tribunale comune provincia regione procura "
            "commissariato juzgado audiencia subdelegacion delegacion comisaria diputacion consejeria "
            "tesoreria landratsamt finanzamt jobcenter polizeiprasidium polizeiinspektion polizeidirektion "
            "polizeirevier stadtverwaltung kreisverwaltung bezirksregierung regierungsprasidium standesamt "
            "burgeramt ordnungsamt sozialamt jugendamt gesundheitsamt sozialgericht arbeitsgericht "
            "verwaltungsgericht oberlandesgericht finanzgericht landesamt jefatura");
        return set;
    }

    // Full names of public bodies, where public_body_words holds the general nouns and
    // public_body_acronyms the abbreviations. A body can be known under one form and not another:
    // "ap-hp" with its hyphen is here, and "aphp" is among the acronyms.
    const word_set& public_body_names()
    {
        // Punctuation inside a name is part of the key. "hm revenue and customs" and "hm revenue &
        // customs" are both listed, while "foreign, commonwealth & development office" is found in
        // that form alone, comma included. Some names begin with another entry, as "armee de l'air
        // et de l'espace" begins with "armee de l'air"; a caller that wants the full name has to
        // try the longer candidate first.
        static const word_set set = make_phrase_set(
            "pole emploi|france travail|banque de france|ap-hp|assistance publique-hopitaux de paris|"
            "caisse des depots|caisse des depots et consignations|conseil d'etat|cour de cassation|"
            "cour des comptes|conseil constitutionnel|assemblee nationale|senat|education nationale|"
            "gendarmerie nationale|police nationale|police municipale|marine nationale|armee de terre|"
            "armee de l'air|armee de l'air et de l'espace|bibliotheque nationale de france|tresor public|"
            "haute autorite de sante|defenseur des droits|assurance maladie|assurance retraite|"
            "securite sociale|agirc-arrco|france competences|bpifrance|"
            "caisse nationale d'assurance vieillesse|caisse nationale des allocations familiales|"
            "agence nationale de la securite des systemes d'information|home office|companies house|"
            "hm treasury|hm revenue and customs|hm revenue & customs|metropolitan police|"
            "crown prosecution service|land registry|hm land registry|environment agency|"
            "internal revenue service|social security administration|department of homeland security|"
            "department of justice|state department|national health service|border force|"
            "national crime agency|serious fraud office|food standards agency|student loans company|"
            "jobcentre plus|job centre plus|uk visas and immigration|passport office|hm passport office|"
            "citizens advice|european commission|european parliament|"
            "direction generale des finances publiques|office francais de l'immigration et de l'integration|"
            "office national des forets|office francais de la biodiversite|commission europeenne|"
            "parlement europeen|conseil de l'europe|cour de justice de l'union europeenne|"
            "cour europeenne des droits de l'homme|banque centrale europeenne|"
            "autorite des marches financiers|autorite de controle prudentiel et de resolution|"
            "commission nationale de l'informatique et des libertes|agence nationale de l'habitat|"
            "caisse d'allocations familiales|caisse primaire d'assurance maladie|mutualite sociale agricole|"
            "office national des anciens combattants|agence nationale des titres securises|"
            "institut national de la statistique et des etudes economiques|"
            "conseil superieur de la magistrature|department for work and pensions|"
            "driver and vehicle licensing agency|ministry of justice|ministry of defence|"
            "department for education|department of health and social care|cabinet office|"
            "financial conduct authority|information commissioner's office|care quality commission|"
            "office for national statistics|health and safety executive|disclosure and barring service|"
            "valuation office agency|federal bureau of investigation|department of veterans affairs|"
            "census bureau|department of labor|federal trade commission|environmental protection agency|"
            "canada revenue agency|service canada|australian taxation office|revenue commissioners|"
            "health service executive|an garda siochana|european central bank|european court of human rights|"
            "court of justice of the european union|bundesagentur fur arbeit|agentur fur arbeit|"
            "deutsche rentenversicherung|bundeskriminalamt|bundesamt fur migration und fluchtlinge|"
            "bundesministerium der finanzen|finanzamt|bundestag|bundesrat|bundesverfassungsgericht|"
            "bundespolizei|bundeszentralamt fur steuern|agencia tributaria|seguridad social|"
            "tesoreria general de la seguridad social|guardia civil|policia nacional|"
            "servicio publico de empleo estatal|agencia espanola de proteccion de datos|"
            "agenzia delle entrate|guardia di finanza|carabinieri|polizia di stato|agenzia delle dogane|"
            "garante per la protezione dei dati personali|seguranca social|autoridade tributaria|"
            "policia judiciaria|instituto do emprego e formacao profissional|service public federal finances|"
            "office national de l'emploi|office national de securite sociale|"
            "institut national d'assurance maladie-invalidite|autorite de protection des donnees|"
            "administration federale des contributions|secretariat d'etat a l'economie|"
            "office federal de la police|belastingdienst|dienst uitvoering onderwijs|"
            "sociale verzekeringsbank|kamer van koophandel|autoriteit persoonsgegevens|"
            "agence du revenu du canada|revenu quebec|immigration, refugies et citoyennete canada|"
            "gendarmerie royale du canada|royal canadian mounted police|surete du quebec|"
            "regie de l'assurance maladie du quebec|societe de l'assurance automobile du quebec|"
            "caisse nationale de securite sociale|direction generale des impots|"
            "caisse nationale des assurances sociales|office national de l'electricite et de l'eau potable|"
            "us citizenship and immigration services|federal emergency management agency|"
            "centers for disease control and prevention|securities and exchange commission|federal reserve|"
            "department of defense|department of education|department of health and human services|"
            "department of housing and urban development|department of transportation|department of energy|"
            "department of the treasury|united states postal service|national institutes of health|"
            "food and drug administration|drug enforcement administration|national security agency|"
            "central intelligence agency|federal aviation administration|"
            "consumer financial protection bureau|equal employment opportunity commission|"
            "her majesty's revenue and customs|hm courts & tribunals service|"
            "foreign, commonwealth & development office|metropolitan police service|police scotland|"
            "department for environment, food & rural affairs|office of the public guardian|"
            "child maintenance service|pension service|department of social protection|road safety authority|"
            "intreo|centrelink|services australia|australian federal police|department of home affairs|"
            "unique identification authority of india|reserve bank of india|"
            "employees' provident fund organisation|central board of direct taxes|income tax department|"
            "receita federal|instituto nacional do seguro social|policia federal|"
            "servicio de administracion tributaria|instituto mexicano del seguro social|"
            "european data protection board|european data protection supervisor|european banking authority|"
            "european securities and markets authority|european medicines agency|"
            "european union agency for cybersecurity|european ombudsman|european court of auditors|"
            "cour des comptes europeenne|european anti-fraud office|office europeen de lutte antifraude|"
            "european public prosecutor's office|parquet europeen|"
            "caisse nationale de solidarite pour l'autonomie|agence nationale pour la renovation urbaine|"
            "institut national de l'origine et de la qualite|service d'aide medicale urgente|"
            "service departemental d'incendie et de secours|europol|eurojust|frontex|"
            "european investment bank|banque europeenne d'investissement|commissariat a l'energie atomique|"
            "commissariat a l'energie atomique et aux energies alternatives|ifp energies nouvelles|inria|"
            "onera|centre communal d'action sociale|centre intercommunal d'action sociale");
        // Names of one word, such as "europol" or "bundestag", work in a phrase set like any other
        // entry, so they need no set of their own.
        return set;
    }

    // Regulations.
    const word_set& regulation_acronyms()
    {
        // The same rule can stand under its names in several languages, as "rgpd", "gdpr" and
        // "dsgvo". Digits belong to the entry: "nis2" and "psd2" are found, "nis" and "psd" are
        // not. The German regulation is listed both with its hyphen and as one word. "dga" is also
        // in public_body_acronyms, and "iso", "iec" and "nist" are in common_acronyms, so a hit
        // does not exclude those readings.
        static const word_set set = make_word_set(
            "rgpd gdpr dsgvo bdsg lopd lopdgdd lssi lssice ccpa cpra hipaa ferpa glba sox pcidss eidas lcen "
            "dsa dma dga csrd sfdr mifid mifir psd2 dsp2 ifrs gaap kyc aml fatca nis2 iso iec nist itil "
            "cobit togaf soc2 hds secnumcloud ebios pssi rgs gxp gmp haccp tisax dlgs gdpdu gobd dsg nfadp "
            "lpd lgpd pipeda appi pdpa it-grundschutz datenschutz-grundverordnung datenschutzgrundverordnung "
            "ai-act");
        return set;
    }

    // Nationalities.
    const word_set& nationality_words()
    {
        // is_nationality_word asks this set first for the whole text and then for a stem. For
        // German adjectives the base form is enough: if "spanisch" is listed, "spanischer" is
        // accepted by taking off "er", since the stem ends in "isch". Removing a base form
        // therefore takes its inflected forms with it, unless they are entries themselves.
        static const word_set set = make_phrase_set(generated_word_lists::nationality_words);
        return set;
    }

    // Mail.
    const word_set& consumer_mail_domains()
    {
        // learn_email asks this set before it learns a domain: one listed here is shared by
        // unrelated people and is not added to learned_domains. The key is the lowercased text
        // after the at sign, so "Example.ORG" is looked up as "example.org". The match is on the
        // whole domain, and "mail.example.org" would need an entry of its own.
        static const word_set set = make_word_set(generated_word_lists::consumer_mail_domains);
        return set;
    }
}
